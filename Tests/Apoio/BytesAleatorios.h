#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace FeskTestes {

// Reproducible bytes that no compression or pattern can shortcut.
inline std::string bytesAleatorios(std::size_t n, unsigned semente = 7) {
    std::mt19937 gerador(semente);
    std::string dados(n, '\0');
    for (auto& c : dados)
        c = static_cast<char>(gerador());
    return dados;
}

}  // namespace FeskTestes
