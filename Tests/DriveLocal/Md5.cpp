/*
 * Wraps an OpenSSL digest context: the constructor prepares it, adicionar() feeds it block by
 * block, and digest() finishes it.
 */
#include "Md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace DriveLocal {

struct Md5::Estado {
    EVP_MD_CTX* contexto{EVP_MD_CTX_new()};
    ~Estado() { EVP_MD_CTX_free(contexto); }
};

Md5::Md5() : estado_(std::make_unique<Estado>()) {
    // If this throws, estado_ is already built and its destructor frees the context, null or not.
    if (!estado_->contexto || EVP_DigestInit_ex(estado_->contexto, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 indisponível");
    }
}

// Defined here, where Estado is complete, as unique_ptr needs in order to delete it.
Md5::~Md5() = default;

void Md5::adicionar(const void* dados, std::size_t tamanho) {
    EVP_DigestUpdate(estado_->contexto, dados, tamanho);
}

std::array<unsigned char, 16> Md5::digest() {
    std::array<unsigned char, 16> resultado{};
    unsigned int tamanho = 0;
    EVP_DigestFinal_ex(estado_->contexto, resultado.data(), &tamanho);
    return resultado;
}

std::string Md5::paraHex(const std::array<unsigned char, 16>& digest) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string texto;
    texto.reserve(32);
    for (unsigned char byte : digest) {
        // High nibble first: 0x0f becomes "0f", so 16 bytes give 32 characters.
        texto += digitos[byte >> 4];
        texto += digitos[byte & 0x0f];
    }
    return texto;
}

}  // namespace DriveLocal
