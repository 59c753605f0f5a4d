#pragma once

#include <filesystem>

namespace FeskNotch {

// Shows a file or folder to the user in the desktop's file manager.
class Revelador {
public:
    virtual ~Revelador() = default;
    virtual void revelar(const std::filesystem::path& caminho) = 0;
};

}  // namespace FeskNotch
