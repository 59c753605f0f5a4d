#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace FeskTestes {

// One entry of a zip archive written by a test, exactly as named: hostile names included.
struct EntradaDoZip {
    enum class Tipo { arquivo, pasta, link };
    std::string nome;
    Tipo tipo;
    std::string conteudo;  // a file's bytes, a link's target
    int modo;
    std::size_t vezes = 1;  // a file holds its bytes this many times over
};

EntradaDoZip arquivoNoZip(std::string nome, std::string conteudo, int modo = 0644);
// A file of `vezes` copies of `pedaco`, written piece by piece: large files cost no memory.
EntradaDoZip arquivoRepetidoNoZip(std::string nome, std::string pedaco, std::size_t vezes);
EntradaDoZip pastaNoZip(std::string nome, int modo = 0755);
EntradaDoZip linkNoZip(std::string nome, std::string destino);

void escreverZip(const std::filesystem::path& arquivo, const std::vector<EntradaDoZip>& entradas);

// The entries of a folder tree (files with their modes, folders, links), named from the folder's
// own name down, as a release archive holds "fesk.notch.app/...".
std::vector<EntradaDoZip> entradasDe(const std::filesystem::path& pasta);

}  // namespace FeskTestes
