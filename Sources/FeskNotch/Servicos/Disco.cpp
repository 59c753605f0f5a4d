#include "FeskNotch/Servicos/Disco.h"

#include "FeskCore/Base/Descritor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace FeskNotch::Disco {
namespace {

using FeskCore::Descritor;

// Makes the rename itself durable; a failure here loses nothing that was already renamed.
void sincronizarPasta(const std::filesystem::path& pasta) {
    Descritor descritor(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descritor.valido()) ::fsync(descritor.fd());
}

}  // namespace

std::optional<std::string> ler(const std::filesystem::path& arquivo) {
    // Non-blocking so that a pipe standing at the path cannot hang the reader.
    Descritor descritor(::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat estado {};
    if (!descritor.valido() || ::fstat(descritor.fd(), &estado) != 0 || !S_ISREG(estado.st_mode))
        return std::nullopt;
    std::string conteudo;
    char bloco[65536];
    for (;;) {
        const ssize_t lidos = ::read(descritor.fd(), bloco, sizeof bloco);
        if (lidos < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (lidos == 0) return conteudo;
        conteudo.append(bloco, static_cast<std::size_t>(lidos));
    }
}

bool gravarAtomicamente(const std::filesystem::path& arquivo, std::string_view conteudo) {
    const auto pasta =
        arquivo.parent_path().empty() ? std::filesystem::path(".") : arquivo.parent_path();
    std::string temporario = (pasta / ("." + arquivo.filename().string() + ".XXXXXX")).string();
    Descritor descritor(::mkostemp(temporario.data(), O_CLOEXEC));
    if (!descritor.valido()) return false;
    const bool gravado = descritor.escreverTudo(conteudo) && ::fsync(descritor.fd()) == 0 &&
                         descritor.fechar() && ::rename(temporario.c_str(), arquivo.c_str()) == 0;
    if (!gravado) {
        ::unlink(temporario.c_str());
        return false;
    }
    sincronizarPasta(pasta);
    return true;
}

bool acrescentar(const std::filesystem::path& arquivo, std::string_view conteudo) {
    Descritor descritor(::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    struct stat estado {};
    if (!descritor.valido() || ::fstat(descritor.fd(), &estado) != 0) return false;
    if (descritor.escreverTudo(conteudo) && ::fdatasync(descritor.fd()) == 0) return true;
    if (::ftruncate(descritor.fd(), estado.st_size) == 0) ::fdatasync(descritor.fd());
    return false;
}

void copiarArvore(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    namespace fs = std::filesystem;
    // Folder modes go on last, so that a folder without its owner's write can still be filled.
    std::vector<std::pair<fs::path, fs::perms>> pastas;
    const auto criarPasta = [&](const fs::path& pasta, fs::perms modo) {
        if (!fs::create_directory(pasta))
            throw fs::filesystem_error("já existe", pasta,
                                       std::make_error_code(std::errc::file_exists));
        pastas.emplace_back(pasta, modo);
    };
    criarPasta(destino, fs::symlink_status(origem).permissions());
    for (const auto& entrada : fs::recursive_directory_iterator(origem)) {
        const auto alvo = destino / entrada.path().lexically_relative(origem);
        const auto estado = entrada.symlink_status();
        if (fs::is_symlink(estado)) {
            fs::copy_symlink(entrada.path(), alvo);
        } else if (fs::is_directory(estado)) {
            criarPasta(alvo, estado.permissions());
        } else if (fs::is_regular_file(estado)) {
            fs::copy_file(entrada.path(), alvo);
            fs::permissions(alvo, estado.permissions());
        } else {
            throw fs::filesystem_error("não é arquivo, pasta nem link", entrada.path(),
                                       std::make_error_code(std::errc::invalid_argument));
        }
    }
    for (auto pasta = pastas.rbegin(); pasta != pastas.rend(); ++pasta)
        fs::permissions(pasta->first, pasta->second);
}

}  // namespace FeskNotch::Disco
