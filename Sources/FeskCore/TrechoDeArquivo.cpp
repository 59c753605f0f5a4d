#include "FeskCore/TrechoDeArquivo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "FeskCore/ErroDrive.h"

namespace FeskCore {
namespace {

std::error_code erroAtual() {
    return {errno, std::generic_category()};
}

}  // namespace

TrechoDeArquivo::TrechoDeArquivo(std::filesystem::path url, std::int64_t inicio,
                                 std::int64_t tamanho)
    : url_(std::move(url)), inicio_(inicio), tamanho_(tamanho) {}

TrechoDeArquivo::~TrechoDeArquivo() {
    if (arquivo_ >= 0) ::close(arquivo_);
}

void TrechoDeArquivo::falhar(std::exception_ptr erro) {
    erro_ = std::move(erro);
    estado_ = Estado::erro;
}

void TrechoDeArquivo::abrir() {
    const int arquivo = ::open(url_.c_str(), O_RDONLY | O_CLOEXEC);
    if (arquivo < 0)
        return falhar(std::make_exception_ptr(ArquivoIlegivel("open", url_, erroAtual())));
    if (::lseek(arquivo, static_cast<off_t>(inicio_), SEEK_SET) < 0) {
        falhar(std::make_exception_ptr(ArquivoIlegivel("seek", url_, erroAtual())));
        ::close(arquivo);
        return;
    }
    ::posix_fadvise(arquivo, static_cast<off_t>(inicio_), static_cast<off_t>(tamanho_),
                    POSIX_FADV_SEQUENTIAL);
    arquivo_ = arquivo;
    estado_ = Estado::aberto;
    // An empty slice is delivered as soon as it is open (a client may never read it), and it
    // still has a digest: that of no bytes, which is the ETag a storage gives an empty body.
    // Without it an empty file could never be accepted.
    if (tamanho_ < 1) {
        std::lock_guard lock(trava_);
        pronto_ = md5_.hexFinal();
    }
}

std::int64_t TrechoDeArquivo::ler(std::uint8_t* destino, std::int64_t maximo) {
    if (estado_ != Estado::aberto || arquivo_ < 0) return estado_ == Estado::noFim ? 0 : -1;
    const std::int64_t resto = tamanho_ - lido_;
    if (resto < 1) {
        estado_ = Estado::noFim;
        return 0;
    }
    const auto pedidos = static_cast<std::size_t>(std::min({resto, maximo, maiorLeitura}));
    ssize_t lidos;
    do {
        lidos = ::read(arquivo_, destino, pedidos);
    } while (lidos < 0 && errno == EINTR);
    if (lidos < 0) {
        falhar(
            std::make_exception_ptr(std::filesystem::filesystem_error("read", url_, erroAtual())));
        return -1;
    }
    if (lidos == 0) {
        falhar(std::make_exception_ptr(
            ErroDrive(url_.filename().string() + " mudou durante o envio", 0)));
        return -1;
    }
    md5_.adicionar({destino, static_cast<std::size_t>(lidos)});
    lido_ += lidos;
    if (lido_ >= tamanho_) {
        std::lock_guard lock(trava_);
        pronto_ = md5_.hexFinal();
        estado_ = Estado::noFim;
    }
    return lidos;
}

void TrechoDeArquivo::fechar() {
    if (arquivo_ >= 0) ::close(arquivo_);
    arquivo_ = -1;
    if (estado_ != Estado::erro) estado_ = Estado::fechado;
}

bool TrechoDeArquivo::temBytes() const {
    return estado_ == Estado::aberto && lido_ < tamanho_;
}

std::optional<std::string> TrechoDeArquivo::pronto() const {
    std::lock_guard lock(trava_);
    return pronto_;
}

}  // namespace FeskCore
