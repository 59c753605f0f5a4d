/*
 * Gives a benchmark a scratch folder that lives as long as its object, and fills files with
 * repeatable data. The same size and seed give the same bytes.
 */
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// A fresh folder under the system's temporary folder for one benchmark run, removed with
// everything in it.
class PastaDeMedicao {
public:
    explicit PastaDeMedicao(std::string_view nome) {
        std::string modelo = (std::filesystem::temp_directory_path() /
                              ("fesk-bench-" + std::string(nome) + "-XXXXXX"))
                                 .string();
        // mkdtemp writes the chosen name over the X's in place, so the path is taken from `modelo`
        // only afterwards.
        if (!mkdtemp(modelo.data())) throw std::system_error(errno, std::generic_category());
        caminho_ = modelo;
    }
    ~PastaDeMedicao() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code erro;
        std::filesystem::remove_all(caminho_, erro);
    }
    // A copy would remove the folder while the other object still uses it.
    PastaDeMedicao(const PastaDeMedicao&) = delete;
    PastaDeMedicao& operator=(const PastaDeMedicao&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }

private:
    std::filesystem::path caminho_;
};

constexpr std::int64_t umMiB = 1024 * 1024;

// Pseudo-random bytes, each MiB stamped with the file's seed and its index.
inline void escreverArquivoDeMedicao(const std::filesystem::path& caminho, std::int64_t tamanho,
                                     std::uint64_t semente) {
    // The two extra words hold the stamp and cover the division's remainder: 10 bytes need 1 + 2
    // words.
    std::vector<std::uint64_t> bloco(static_cast<std::size_t>(std::min(tamanho, umMiB)) / 8 + 2);
    std::uint64_t estado = 0x9e3779b97f4a7c15ULL ^ semente;
    for (auto& palavra : bloco) {
        estado ^= estado << 13;
        estado ^= estado >> 7;
        estado ^= estado << 17;
        palavra = estado;
    }
    std::ofstream saida(caminho, std::ios::binary | std::ios::trunc);
    for (std::int64_t escrito = 0, i = 0; escrito < tamanho; ++i) {
        // Only these 16 bytes change between blocks, which is cheaper than new random data. A file
        // of 2.5 MiB gets indexes 0, 1 and 2, the last block cut to half.
        bloco[0] = semente;
        bloco[1] = static_cast<std::uint64_t>(i);
        const std::int64_t pedaco = std::min(tamanho - escrito, umMiB);
        saida.write(reinterpret_cast<const char*>(bloco.data()), pedaco);
        escrito += pedaco;
    }
    // A failed open or write leaves the stream in error, so this one check covers them all.
    if (!saida.flush()) throw std::runtime_error("não foi possível escrever " + caminho.string());
}
