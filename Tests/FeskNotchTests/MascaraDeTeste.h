#pragma once

#include <sys/stat.h>

namespace FeskTestes {

// Sets the process's file creation mask for the scope.
class Mascara {
public:
    explicit Mascara(mode_t mascara) : anterior_(::umask(mascara)) {}
    ~Mascara() { ::umask(anterior_); }
    Mascara(const Mascara&) = delete;
    Mascara& operator=(const Mascara&) = delete;

private:
    const mode_t anterior_;
};

}  // namespace FeskTestes
