#include "FeskCore/PastaDeRestauro.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace FeskCore {
namespace {

[[noreturn]] void falhar(const char* operacao, const std::filesystem::path& caminho) {
    throw std::filesystem::filesystem_error(operacao, caminho,
                                            std::error_code(errno, std::generic_category()));
}

int abrirPasta(int pasta, const std::string& nome) {
    return ::openat(pasta, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

PastaDeRestauro::PastaDeRestauro(std::filesystem::path caminho)
    : caminho_(std::move(caminho)), descritor_(-1) {
    // The folder itself is the user's choice: links on the way to it are theirs to follow.
    std::filesystem::create_directories(caminho_);
    descritor_ = Descritor(::open(caminho_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descritor_.valido()) falhar("open", caminho_);
}

std::optional<Descritor> PastaDeRestauro::subpasta(std::span<const std::string> nomes) const {
    Descritor atual(::fcntl(descritor_.fd(), F_DUPFD_CLOEXEC, 0));
    if (!atual.valido()) falhar("fcntl", caminho_);
    std::filesystem::path percorrido = caminho_;
    for (const std::string& nome : nomes) {
        percorrido /= nome;
        int fd = abrirPasta(atual.fd(), nome);
        if (fd < 0 && errno == ENOENT) {
            // Another download may create the same folder at the same moment.
            if (::mkdirat(atual.fd(), nome.c_str(), 0777) != 0 && errno != EEXIST) {
                falhar("mkdirat", percorrido);
            }
            fd = abrirPasta(atual.fd(), nome);
        }
        if (fd < 0) {
            // With O_DIRECTORY | O_NOFOLLOW a link reports ENOTDIR, like a file.
            if (errno == ENOTDIR || errno == ELOOP) return std::nullopt;
            falhar("openat", percorrido);
        }
        atual = Descritor(fd);
    }
    return atual;
}

}  // namespace FeskCore
