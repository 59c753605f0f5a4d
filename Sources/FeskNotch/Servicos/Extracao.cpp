#include "FeskNotch/Servicos/Extracao.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include "FeskNotch/Servicos/Pacote.h"

namespace FeskNotch::Extracao {
namespace {

namespace fs = std::filesystem;

using Pacote::bitsProibidos;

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

// The folders on the way to `relativo` (a normal relative path) that do not exist yet: the writer
// makes them with modes of its own, from the process's file creation mask.
std::vector<fs::path> pastasQueFaltam(const fs::path& base, const fs::path& relativo) {
    std::vector<fs::path> faltam;
    fs::path caminho = base;
    for (const auto& componente : relativo.parent_path()) {
        caminho /= componente;
        struct stat estado {};
        if (::lstat(caminho.c_str(), &estado) != 0) faltam.push_back(caminho);
    }
    return faltam;
}

// The writer refused links on the entry's way, so the paths hold real folders only.
void tirarBitsProibidos(const std::vector<fs::path>& pastas) {
    for (const auto& pasta : pastas) {
        struct stat estado {};
        if (::lstat(pasta.c_str(), &estado) == 0 && S_ISDIR(estado.st_mode) &&
            (estado.st_mode & bitsProibidos) != 0)
            ::chmod(pasta.c_str(), estado.st_mode & 07777 & ~bitsProibidos);
    }
}

// Copies the entry's data; what it brings beyond its declared size (already charged) comes off
// `restantes` as it is read, so a crafted entry stops early.
bool copiarDados(archive* leitor, archive* escritor, std::int64_t declarados,
                 std::int64_t& restantes) {
    std::int64_t lidos = 0;
    for (;;) {
        const void* bloco = nullptr;
        size_t tamanho = 0;
        la_int64_t posicao = 0;
        const int lido = archive_read_data_block(leitor, &bloco, &tamanho, &posicao);
        if (lido == ARCHIVE_EOF) return true;
        if (lido < ARCHIVE_WARN) return false;
        const auto excedenteAntes = std::max<std::int64_t>(0, lidos - declarados);
        lidos += static_cast<std::int64_t>(tamanho);
        restantes -= std::max<std::int64_t>(0, lidos - declarados) - excedenteAntes;
        if (restantes < 0) return false;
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
    const auto tamanho = fs::file_size(arquivo, erro);
    if (erro) return false;
    std::int64_t restantes =
        std::min(tetoDeBytes, multiploDoArquivo * static_cast<std::int64_t>(tamanho));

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
        auto relativo = fs::path(nome).lexically_normal();
        if (!relativo.has_filename()) relativo = relativo.parent_path();
        if (relativo == ".") {
            // The destination itself: a folder there is already made, anything else cannot be.
            if (archive_entry_filetype(entrada) == AE_IFDIR) continue;
            return false;
        }
        // The writer extends a file to its declared size whatever its data brings.
        const std::int64_t declarados = std::max<la_int64_t>(archive_entry_size(entrada), 0);
        restantes -= declarados;
        if (restantes < 0) return false;
        archive_entry_set_pathname(entrada, (base / relativo).c_str());
        archive_entry_set_perm(entrada, archive_entry_perm(entrada) & ~bitsProibidos);
        const auto faltam = pastasQueFaltam(base, relativo);
        if (archive_write_header(escritor.get(), entrada) < ARCHIVE_WARN) return false;
        tirarBitsProibidos(faltam);
        if (declarados > 0 && !copiarDados(leitor.get(), escritor.get(), declarados, restantes))
            return false;
        if (archive_write_finish_entry(escritor.get()) < ARCHIVE_WARN) return false;
    }
    return archive_write_close(escritor.get()) == ARCHIVE_OK;
}

}  // namespace FeskNotch::Extracao
