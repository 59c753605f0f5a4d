#include "FeskNotch/Servicos/Extracao.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string_view>
#include <system_error>

namespace FeskNotch::Extracao {
namespace {

namespace fs = std::filesystem;

struct LiberaLeitor {
    void operator()(archive* leitor) const { archive_read_free(leitor); }
};
struct LiberaEscritor {
    void operator()(archive* escritor) const { archive_write_free(escritor); }
};

// A relative name without "..": the only kind that can be placed under the destination. The
// extraction flags below refuse the same again; this check comes first because every entry is
// renamed to an absolute path under the destination (the process's working folder is shared by
// every thread and cannot be moved to the destination).
bool nomeSeguro(const char* nome) {
    if (!nome || !*nome || *nome == '/') return false;
    for (const auto& componente : fs::path(nome))
        if (componente == "..") return false;
    return true;
}

bool tipoPermitido(archive_entry* entrada) {
    if (archive_entry_hardlink(entrada)) return false;
    const auto tipo = archive_entry_filetype(entrada);
    return tipo == AE_IFREG || tipo == AE_IFDIR || tipo == AE_IFLNK;
}

bool copiarDados(archive* leitor, archive* escritor) {
    for (;;) {
        const void* bloco = nullptr;
        size_t tamanho = 0;
        la_int64_t posicao = 0;
        const int lido = archive_read_data_block(leitor, &bloco, &tamanho, &posicao);
        if (lido == ARCHIVE_EOF) return true;
        if (lido < ARCHIVE_WARN) return false;
        if (archive_write_data_block(escritor, bloco, tamanho, posicao) < ARCHIVE_WARN)
            return false;
    }
}

}  // namespace

bool extrairZip(const fs::path& arquivo, const fs::path& destino) {
    std::error_code erro;
    // Without links in the destination's own path, since links on the way are refused.
    const auto base = fs::canonical(destino, erro);
    if (erro) return false;

    std::unique_ptr<archive, LiberaLeitor> leitor(archive_read_new());
    std::unique_ptr<archive, LiberaEscritor> escritor(archive_write_disk_new());
    if (!leitor || !escritor) return false;
    archive_read_support_format_zip(leitor.get());
    archive_write_disk_set_options(escritor.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                       ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                       ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_filename(leitor.get(), arquivo.c_str(), 64 * 1024) != ARCHIVE_OK)
        return false;

    for (;;) {
        archive_entry* entrada = nullptr;
        const int lido = archive_read_next_header(leitor.get(), &entrada);
        if (lido == ARCHIVE_EOF) break;
        if (lido < ARCHIVE_WARN) return false;
        const char* nome = archive_entry_pathname(entrada);
        if (!nomeSeguro(nome) || !tipoPermitido(entrada)) return false;
        archive_entry_set_pathname(entrada, (base / nome).c_str());
        if (archive_write_header(escritor.get(), entrada) < ARCHIVE_WARN) return false;
        if (archive_entry_size(entrada) > 0 && !copiarDados(leitor.get(), escritor.get()))
            return false;
        if (archive_write_finish_entry(escritor.get()) < ARCHIVE_WARN) return false;
    }
    return archive_write_close(escritor.get()) == ARCHIVE_OK;
}

}  // namespace FeskNotch::Extracao
