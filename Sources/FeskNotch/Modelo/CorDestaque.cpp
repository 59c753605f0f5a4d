#include "FeskNotch/Modelo/CorDestaque.h"

#include <cctype>
#include <cstdint>

namespace FeskNotch {

namespace {

constexpr std::array<std::string_view, 8> valores{"azul",    "roxo",    "rosa",  "vermelho",
                                                  "laranja", "amarelo", "verde", "grafite"};
constexpr std::array<std::uint32_t, 8> cores{0x007AFF, 0xA550A7, 0xF74F9E, 0xFF5257,
                                             0xF7821B, 0xFFC600, 0x30D158, 0x8C8C8C};

}  // namespace

CorDestaque CorDestaque::atual = CorDestaque::azul;

std::optional<CorDestaque> CorDestaque::deValor(std::string_view valor) {
    for (const Caso caso : todas) {
        if (valores[caso] == valor) return CorDestaque(caso);
    }
    return std::nullopt;
}

std::string_view CorDestaque::valor() const {
    return valores[caso_];
}

std::string CorDestaque::nome() const {
    std::string texto(valor());
    texto.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(texto.front())));
    return texto;
}

QColor CorDestaque::cor() const {
    const std::uint32_t v = cores[caso_];
    return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

}  // namespace FeskNotch
