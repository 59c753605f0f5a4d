/*
 * Draws random bytes from OpenSSL and spells them in hex, throwing when the generator does not
 * report success.
 */
#include "Aleatorio.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace DriveLocal {

std::string hexAleatorio(std::size_t bytes) {
    std::vector<unsigned char> dados(bytes);
    if (RAND_bytes(dados.data(), static_cast<int>(dados.size())) != 1) {
        throw std::runtime_error("gerador aleatório indisponível");
    }
    static constexpr char digitos[] = "0123456789abcdef";
    std::string texto;
    texto.reserve(bytes * 2);
    // High nibble first, two digits a byte: 0x3a becomes "3a".
    for (unsigned char byte : dados) {
        texto += digitos[byte >> 4];
        texto += digitos[byte & 0x0f];
    }
    return texto;
}

}  // namespace DriveLocal
