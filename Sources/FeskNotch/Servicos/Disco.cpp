#include "FeskNotch/Servicos/Disco.h"

#include "FeskCore/Base/Descritor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace FeskNotch::Disco
