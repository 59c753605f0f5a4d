#include "FeskCore/Base/Texto.h"

namespace FeskCore::Texto {

std::string minusculasAscii(std::string_view texto) {
    std::string resultado(texto);
    for (char& c : resultado)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return resultado;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string texto;
    texto.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        texto += digitos[byte >> 4];
        texto += digitos[byte & 0x0f];
    }
    return texto;
}

}  // namespace FeskCore::Texto
