#include "ZipDeTeste.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

#include "PastaTemporaria.h"

namespace FeskTestes {

namespace fs = std::filesystem;

EntradaDoZip arquivoNoZip(std::string nome, std::string conteudo, int modo) {
    return {std::move(nome), EntradaDoZip::Tipo::arquivo, std::move(conteudo), modo};
}

EntradaDoZip arquivoRepetidoNoZip(std::string nome, std::string pedaco, std::size_t vezes) {
    return {std::move(nome), EntradaDoZip::Tipo::arquivo, std::move(pedaco), 0644, vezes};
}

EntradaDoZip pastaNoZip(std::string nome, int modo) {
    return {std::move(nome), EntradaDoZip::Tipo::pasta, {}, modo};
}

EntradaDoZip linkNoZip(std::string nome, std::string destino) {
    return {std::move(nome), EntradaDoZip::Tipo::link, std::move(destino), 0777};
}

void escreverZip(const fs::path& arquivo, const std::vector<EntradaDoZip>& entradas) {
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    if (archive_write_open_filename(zip, arquivo.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip));
    for (const auto& entrada : entradas) {
        archive_entry* cabecalho = archive_entry_new();
        archive_entry_set_pathname(cabecalho, entrada.nome.c_str());
        archive_entry_set_perm(cabecalho, static_cast<mode_t>(entrada.modo));
        switch (entrada.tipo) {
            case EntradaDoZip::Tipo::link:
                archive_entry_set_filetype(cabecalho, AE_IFLNK);
                archive_entry_set_symlink(cabecalho, entrada.conteudo.c_str());
                break;
            case EntradaDoZip::Tipo::pasta:
                archive_entry_set_filetype(cabecalho, AE_IFDIR);
                break;
            case EntradaDoZip::Tipo::arquivo:
                archive_entry_set_filetype(cabecalho, AE_IFREG);
                archive_entry_set_size(
                    cabecalho, static_cast<la_int64_t>(entrada.conteudo.size() * entrada.vezes));
                break;
        }
        if (archive_write_header(zip, cabecalho) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(zip));
        if (entrada.tipo == EntradaDoZip::Tipo::arquivo)
            for (std::size_t vez = 0; vez < entrada.vezes; ++vez)
                archive_write_data(zip, entrada.conteudo.data(), entrada.conteudo.size());
        archive_entry_free(cabecalho);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}

std::vector<EntradaDoZip> entradasDe(const fs::path& pasta) {
    std::vector<EntradaDoZip> entradas{pastaNoZip(pasta.filename().string() + "/")};
    for (const auto& item : fs::recursive_directory_iterator(pasta)) {
        const auto nome = (pasta.filename() / item.path().lexically_relative(pasta)).string();
        const auto estado = item.symlink_status();
        const int modo = static_cast<int>(estado.permissions() & fs::perms::mask);
        if (fs::is_symlink(estado)) {
            entradas.push_back(linkNoZip(nome, fs::read_symlink(item.path()).string()));
        } else if (fs::is_directory(estado)) {
            entradas.push_back(pastaNoZip(nome + "/", modo));
        } else {
            entradas.push_back(arquivoNoZip(nome, lerArquivo(item.path()), modo));
        }
    }
    return entradas;
}

}  // namespace FeskTestes
