#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// A fresh folder under the system's temporary folder for one benchmark run, removed with
// everything in it.
class PastaDeMedicao {
public:
    explicit PastaDeMedicao(std::string_view nome) {
        std::string modelo = (std::filesystem::temp_directory_path() /
                              ("fesk-bench-" + std::string(nome) + "-XXXXXX"))
                                 .string();
        if (!mkdtemp(modelo.data())) throw std::system_error(errno, std::generic_category());
        caminho_ = modelo;
    }
    ~PastaDeMedicao() {
        std::error_code erro;
        std::filesystem::remove_all(caminho_, erro);
    }
    PastaDeMedicao(const PastaDeMedicao&) = delete;
    PastaDeMedicao& operator=(const PastaDeMedicao&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }

private:
    std::filesystem::path caminho_;
};
