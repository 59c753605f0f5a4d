#include "FeskCore/SHA256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "FeskCore/Base/Descritor.h"
#include "FeskCore/Base/Texto.h"

namespace FeskCore::SHA256 {

namespace {

constexpr std::size_t bloco = 4 * 1024 * 1024;

}  // namespace

void Contexto::Liberar::operator()(evp_md_ctx_st* contexto) const noexcept {
    EVP_MD_CTX_free(contexto);
}

Contexto::Contexto() : contexto_(EVP_MD_CTX_new()) {
    if (!contexto_ || EVP_DigestInit_ex(contexto_.get(), EVP_sha256(), nullptr) != 1)
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
}

void Contexto::adicionar(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(contexto_.get(), bytes.data(), bytes.size());
}

std::string Contexto::hexFinal() {
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(contexto_.get(), resumo, &tamanho);
    return Texto::hex({resumo, tamanho});
}

std::string texto(std::string_view bytes) {
    Contexto resumo;
    resumo.adicionar({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return resumo.hexFinal();
}

std::string arquivo(const std::filesystem::path& caminho) {
    const Descritor descritor(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descritor.valido())
        throw std::system_error(errno, std::generic_category(), caminho.string());
    Contexto resumo;
    std::vector<std::uint8_t> dados(bloco);
    for (;;) {
        const ssize_t lidos = ::read(descritor.fd(), dados.data(), dados.size());
        if (lidos < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), caminho.string());
        }
        if (lidos == 0) break;
        resumo.adicionar({dados.data(), static_cast<std::size_t>(lidos)});
    }
    return resumo.hexFinal();
}

}  // namespace FeskCore::SHA256
