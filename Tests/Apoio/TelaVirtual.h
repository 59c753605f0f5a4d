#pragma once

#include <memory>
#include <string>

#include "ProcessoDeFundo.h"

namespace FeskTestes {

// An X server of the test's own (Xvfb on the first free display), ended with the object.
class TelaVirtual {
public:
    // `tela`: width x height x depth of its one screen.
    explicit TelaVirtual(const std::string& tela = "1280x800x24");

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<ProcessoDeFundo> servidor_;
    std::string display_;
};

}  // namespace FeskTestes
