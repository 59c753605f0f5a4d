#include "PastaTemporaria.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace FeskTestes {

PastaTemporaria::PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "fesk-teste-XXXXXX").string();
    if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
    caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code erro;
    // Tests take permissions away; give them back so the removal can reach everything.
    for (auto it = std::filesystem::recursive_directory_iterator(
             caminho_, std::filesystem::directory_options::skip_permission_denied, erro);
         !erro && it != std::filesystem::recursive_directory_iterator(); it.increment(erro)) {
        if (!it->is_symlink(erro))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, erro);
    }
    std::filesystem::remove_all(caminho_, erro);
}

std::filesystem::path PastaTemporaria::escrever(const std::filesystem::path& relativo,
                                                std::string_view conteudo) {
    const auto destino = caminho_ / relativo;
    std::filesystem::create_directories(destino.parent_path());
    std::ofstream saida(destino, std::ios::binary | std::ios::trunc);
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (!saida) throw std::runtime_error("não foi possível escrever " + destino.string());
    return destino;
}

std::string lerArquivo(const std::filesystem::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

}  // namespace FeskTestes
