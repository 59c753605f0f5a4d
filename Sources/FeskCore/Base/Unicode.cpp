#include "FeskCore/Base/Unicode.h"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "FeskCore/Base/Texto.h"

namespace FeskCore::Unicode {

namespace {

bool soAscii(std::string_view texto) {
    return std::all_of(texto.begin(), texto.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Characters that set or change a direction, or take part in setting it next to them.
bool temDirecao(UCharDirection direcao) {
    switch (direcao) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool eUtf8(std::string_view texto) {
    if (soAscii(texto)) return true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto tamanho = static_cast<std::int32_t>(texto.size());
    for (std::int32_t i = 0; i < tamanho;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, tamanho, c);
        if (c < 0) return false;
    }
    return true;
}

std::string nfc(std::string texto) {
    // Nearly every file name is ASCII, which is already in form C.
    if (soAscii(texto)) return texto;
    UErrorCode erro = U_ZERO_ERROR;
    const icu::Normalizer2* normalizador = icu::Normalizer2::getNFCInstance(erro);
    if (U_FAILURE(erro)) return texto;
    const icu::StringPiece fonte(texto.data(), static_cast<int32_t>(texto.size()));
    if (normalizador->isNormalizedUTF8(fonte, erro) && U_SUCCESS(erro)) return texto;
    erro = U_ZERO_ERROR;
    std::string resultado;
    icu::StringByteSink<std::string> destino(&resultado, static_cast<int32_t>(texto.size()));
    normalizador->normalizeUTF8(0, fonte, destino, nullptr, erro);
    return U_SUCCESS(erro) ? resultado : texto;
}

std::string minusculas(std::string_view texto) {
    if (soAscii(texto)) return Texto::minusculasAscii(texto);
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(texto.data(), static_cast<int32_t>(texto.size())));
    std::string resultado;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(resultado);
    return resultado;
}

std::string isolado(std::string_view nome) {
    if (soAscii(nome)) return std::string(nome);
    std::string dentro;
    dentro.reserve(nome.size());
    bool direcional = false;
    int abertos = 0;
    const auto tamanho = static_cast<int32_t>(nome.size());
    for (int32_t i = 0; i < tamanho;) {
        const int32_t inicio = i;
        UChar32 c;
        U8_NEXT(nome.data(), i, tamanho, c);
        // Bytes that are not UTF-8 have no direction.
        const UCharDirection direcao = c < 0 ? U_OTHER_NEUTRAL : u_charDirection(c);
        direcional = direcional || temDirecao(direcao);
        if (direcao == U_LEFT_TO_RIGHT_ISOLATE || direcao == U_RIGHT_TO_LEFT_ISOLATE ||
            direcao == U_FIRST_STRONG_ISOLATE) {
            ++abertos;
        } else if (direcao == U_POP_DIRECTIONAL_ISOLATE) {
            // With no isolate of the name's own open, it would close ours.
            if (abertos == 0) continue;
            --abertos;
        }
        dentro.append(
            nome.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(i - inicio)));
    }
    if (!direcional) return std::string(nome);
    constexpr std::string_view abre = "\u2068";
    constexpr std::string_view fecha = "\u2069";
    std::string saida(abre);
    saida += dentro;
    for (; abertos > 0; --abertos)
        saida += fecha;
    saida += fecha;
    return saida;
}

std::string paraOTerminal(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto tamanho = static_cast<std::int32_t>(texto.size());
    std::int32_t i = 0;
    while (i < tamanho) {
        const std::int32_t inicio = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, tamanho, c);
        const bool controle = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        for (std::int32_t j = inicio; j < i; ++j) {
            if (controle)
                saida += "\\x" + Texto::hex({bytes + j, 1});
            else
                saida += static_cast<char>(bytes[j]);
        }
    }
    return saida;
}

}  // namespace FeskCore::Unicode
