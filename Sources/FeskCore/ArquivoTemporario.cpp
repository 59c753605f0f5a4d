#include "FeskCore/ArquivoTemporario.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <random>
#include <system_error>

namespace FeskCore {
namespace {

constexpr int tentativasDeNome = 100;
// Leaves room for ".", "." and the suffix within the 255 bytes of a file name.
constexpr std::size_t maiorPrefixo = 200;

// ".<name>.XXXXXX": hidden, next to its final name, unique through O_EXCL and a random suffix.
std::string nomeTemporario(const std::string& nome) {
    static constexpr char letras[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 gerador{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> sorteio(0, sizeof letras - 2);

    std::size_t corte = std::min(nome.size(), maiorPrefixo);
    // Cut between characters, never inside one.
    while (corte > 0 && corte < nome.size() &&
           (static_cast<unsigned char>(nome[corte]) & 0xC0) == 0x80)
        --corte;
    std::string temporario = "." + nome.substr(0, corte) + ".";
    for (int i = 0; i < 6; ++i)
        temporario += letras[sorteio(gerador)];
    return temporario;
}

}  // namespace

ArquivoTemporario::ArquivoTemporario(int pasta, std::string nome)
    : pasta_(pasta), nome_(std::move(nome)), descritor_(-1) {
    int erro = 0;
    for (int vez = 0; vez < tentativasDeNome && !descritor_.valido(); ++vez) {
        temporario_ = nomeTemporario(nome_);
        const int fd = ::openat(pasta_, temporario_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        erro = errno;
        descritor_ = Descritor(fd);
        if (fd < 0 && erro != EEXIST) break;
    }
    if (!descritor_.valido()) {
        throw std::system_error(erro, std::generic_category(), "openat " + temporario_);
    }
}

ArquivoTemporario::~ArquivoTemporario() {
    if (!colocado_) ::unlinkat(pasta_, temporario_.c_str(), 0);
}

void ArquivoTemporario::receber(std::span<const char> pedaco) {
    if (!descritor_.escreverTudo({pedaco.data(), pedaco.size()})) {
        throw std::system_error(errno, std::generic_category(), "write " + temporario_);
    }
}

std::filesystem::path ArquivoTemporario::caminho() const {
    return "/proc/self/fd/" + std::to_string(descritor_.fd());
}

void ArquivoTemporario::datar(double milissegundosDesde1970) {
    const double segundos = std::floor(milissegundosDesde1970 / 1000);
    // 2^63 is exact as a double, unlike the largest time_t; the test also turns NaN away.
    constexpr double limite = 0x1p63;
    static_assert(sizeof(std::time_t) == 8);
    if (!(segundos >= -limite && segundos < limite)) return;
    const long nanos =
        std::clamp(std::lround((milissegundosDesde1970 - segundos * 1000) * 1e6), 0L, 999'999'999L);
    const timespec tempos[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                {.tv_sec = static_cast<std::time_t>(segundos), .tv_nsec = nanos}};
    ::futimens(descritor_.fd(), tempos);
}

bool ArquivoTemporario::colocar() {
    // Some file systems report a write they could not finish only at the close.
    if (!descritor_.fechar()) {
        throw std::system_error(errno, std::generic_category(), "close " + temporario_);
    }
    if (::renameat(pasta_, temporario_.c_str(), pasta_, nome_.c_str()) != 0) {
        if (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) return false;
        throw std::system_error(errno, std::generic_category(), "renameat " + nome_);
    }
    colocado_ = true;
    return true;
}

}  // namespace FeskCore
