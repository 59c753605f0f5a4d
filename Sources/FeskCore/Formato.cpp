/*
 * Turns counts, byte sizes, speeds and durations into short Brazilian Portuguese text. Only
 * grouped whole numbers go through ICU, behind one shared, locked formatter; the other texts are
 * built from plain digits, with the decimal point swapped for a comma. Speeds and durations pass
 * through a saturating conversion before becoming integers, so infinities and not-a-number still
 * give a text.
 */
#include "FeskCore/Formato.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace FeskCore::Formato {

namespace {

constexpr double KB = 1024.0;
constexpr double MB = KB * 1024.0;
constexpr double GB = MB * 1024.0;

// Gives nothing when the locale or the formatter cannot be set up; `numero` then falls back to
// ungrouped digits.
std::optional<icu::number::LocalizedNumberFormatter> formatadorPtBr() {
    const icu::Locale local("pt_BR");
    if (local.isBogus()) return std::nullopt;
    auto formatador = icu::number::NumberFormatter::withLocale(local);
    UErrorCode estado = U_ZERO_ERROR;
    if (formatador.copyErrorTo(estado); U_FAILURE(estado)) return std::nullopt;
    return formatador;
}

// The pt_BR integer formatter, built once. ICU finishes building a formatter lazily during its
// first calls, hidden from the thread checker; the lock keeps every use ordered.
struct Inteiro {
    std::mutex trava;
    std::optional<icu::number::LocalizedNumberFormatter> formatador = formatadorPtBr();
};

// Built on first use; simultaneous first callers wait for the one construction.
Inteiro& inteiro() {
    static Inteiro inteiro;
    return inteiro;
}

// The value as a whole number, saturated to the 64-bit range; not-a-number counts as 0.
std::int64_t inteiroLimitado(double valor) {
    if (std::isnan(valor)) return 0;
    constexpr double limite = 9223372036854775808.0;  // 2^63
    // The largest 64-bit integer has no exact double, so the upper test is `>=` against 2^63
    // itself; -2^63 is exact and converts, hence the plain `<` below.
    if (valor >= limite) return std::numeric_limits<std::int64_t>::max();
    if (valor < -limite) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(valor);
}

// Nearest whole number, halves away from zero, in plain digits.
std::string arredondado(double valor) {
    return std::to_string(inteiroLimitado(std::round(valor)));
}

// One decimal with a decimal comma, a trailing ",0" dropped: 1.0 -> "1", 2.5 -> "2,5".
std::string umaDecimal(double valor) {
    if (!std::isfinite(valor)) return arredondado(valor);
    // The largest finite double has 309 whole digits; sign, point and one decimal make 312, so the
    // buffer holds any value.
    char texto[400];
    const auto [fim, erro] =
        std::to_chars(std::begin(texto), std::end(texto), valor, std::chars_format::fixed, 1);
    std::string resultado(texto, erro == std::errc() ? fim : texto);
    for (char& c : resultado) {
        if (c == '.') c = ',';
    }
    if (resultado.ends_with(",0")) resultado.resize(resultado.size() - 2);
    return resultado;
}

std::vector<std::string> pedacos(const std::string& texto) {
    std::vector<std::string> resultado;
    std::istringstream leitor(texto);
    for (std::string pedaco; leitor >> pedaco;)
        resultado.push_back(pedaco);
    return resultado;
}

}  // namespace

std::string numero(std::int64_t valor) {
    Inteiro& formato = inteiro();
    icu::UnicodeString texto;
    UErrorCode estado = U_ZERO_ERROR;
    if (std::lock_guard trava(formato.trava); formato.formatador) {
        texto = formato.formatador->formatInt(valor, estado).toString(estado);
    }
    if (U_SUCCESS(estado) && !texto.isEmpty()) {
        std::string utf8;
        return texto.toUTF8String(utf8);
    }
    return std::to_string(valor);
}

std::string tamanho(std::int64_t bytes) {
    const double G = static_cast<double>(bytes) / GB;
    const double M = static_cast<double>(bytes) / MB;
    // TB starts at 1000 GB, not 1024: 1000 / 1024 is 0.98, which rounds to "1 TB".
    if (G >= 1000) return umaDecimal(G / 1024) + " TB";
    if (G >= 100) return arredondado(G) + " GB";
    if (G >= 1) return umaDecimal(G) + " GB";
    if (M >= 10) return arredondado(M) + " MB";
    if (M >= 1) return umaDecimal(M) + " MB";
    if (bytes < 1) return "0 KB";
    // Any size from 1 byte up shows at least 1 KB: 100 bytes round to 0 and are lifted to 1.
    return std::to_string(std::max<std::int64_t>(std::llround(bytes / KB), 1)) + " KB";
}

std::string parteDe(std::int64_t feito, std::int64_t total) {
    const std::string textoFeito = tamanho(feito);
    const std::string textoTotal = tamanho(total);
    const auto pedacosFeito = pedacos(textoFeito);
    const auto pedacosTotal = pedacos(textoTotal);
    // The last piece is the unit; when both agree, only the number of `feito` is kept.
    if (!pedacosFeito.empty() && !pedacosTotal.empty() &&
        pedacosFeito.back() == pedacosTotal.back()) {
        return pedacosFeito.front() + " de " + textoTotal;
    }
    return textoFeito + " de " + textoTotal;
}

std::string velocidade(double bytesPorSegundo) {
    const double M = bytesPorSegundo / MB;
    // 9.97 still takes the one-decimal branch, which rounds it to "10,0" and shows "10".
    return (M < 10 ? umaDecimal(M) : arredondado(M)) + " MB/s";
}

std::string duracao(double segundos) {
    const std::int64_t n = inteiroLimitado(std::ceil(segundos));
    if (n < 1) return "1 s";
    if (n < 60) return std::to_string(n) + " s";
    // Below an hour, minutes round up: 61 s gives (61 + 59) / 60 = 2.
    if (n < 3600) return std::to_string((n + 59) / 60) + " min";
    std::int64_t horas = n / 3600;
    // From an hour up, minutes round to the nearest, which may reach 60: 7190 s gives 1 h and
    // (3590 + 30) / 60 = 60, carried over into "2 h".
    std::int64_t minutos = (n % 3600 + 30) / 60;
    if (minutos == 60) {
        horas += 1;
        minutos = 0;
    }
    if (minutos == 0) return std::to_string(horas) + " h";
    return std::to_string(horas) + " h " + std::to_string(minutos) + " min";
}

}  // namespace FeskCore::Formato
