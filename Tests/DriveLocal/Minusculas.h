#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace DriveLocal {

// ASCII lower case: checksums and names are compared without regard to case.
inline std::string minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

}  // namespace DriveLocal
