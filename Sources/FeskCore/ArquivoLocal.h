#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace FeskCore {

// One file to send: where it is read from and the path it takes in the backup. Many of them are
// held as a ListaDeArquivos, which keeps no path object per file.
struct ArquivoLocal {
    std::filesystem::path url;
    // Path inside the backup, "/"-separated, always in Unicode normalisation form C.
    std::string caminho;
    std::int64_t tamanho = 0;
    // Content modification time in seconds since 1970, with fraction.
    std::optional<double> modificado;

    bool operator==(const ArquivoLocal&) const = default;
};

}  // namespace FeskCore

template <>
struct std::hash<FeskCore::ArquivoLocal> {
    std::size_t operator()(const FeskCore::ArquivoLocal& arquivo) const noexcept {
        std::size_t semente = std::filesystem::hash_value(arquivo.url);
        const auto misturar = [&semente](std::size_t valor) {
            semente ^= valor + 0x9e3779b97f4a7c15ULL + (semente << 6) + (semente >> 2);
        };
        misturar(std::hash<std::string>{}(arquivo.caminho));
        misturar(std::hash<std::int64_t>{}(arquivo.tamanho));
        misturar(arquivo.modificado.has_value());
        if (arquivo.modificado) misturar(std::hash<double>{}(*arquivo.modificado));
        return semente;
    }
};
