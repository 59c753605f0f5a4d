#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace FeskTestes {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }
    std::filesystem::path operator/(const std::filesystem::path& relativo) const {
        return caminho_ / relativo;
    }

    // Writes `conteudo` to the relative path, creating the folders on the way.
    std::filesystem::path escrever(const std::filesystem::path& relativo,
                                   std::string_view conteudo);

private:
    std::filesystem::path caminho_;
};

// Every byte of the file; empty when it cannot be read.
std::string lerArquivo(const std::filesystem::path& caminho);

}  // namespace FeskTestes
