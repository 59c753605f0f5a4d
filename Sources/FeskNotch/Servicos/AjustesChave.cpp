#include "FeskNotch/Servicos/Ajustes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "FeskNotch/Servicos/ArquivoDaChave.h"
#include "FeskNotch/Servicos/Chaveiro.h"

namespace FeskNotch::Ajustes {
namespace {

constexpr const char* chaveForaDoChaveiro = "chaveForaDoChaveiro";

bool utf8Valido(const std::string& texto) {
    const auto tamanho = static_cast<int32_t>(texto.size());
    for (int32_t i = 0; i < tamanho;) {
        UChar32 c;
        U8_NEXT(texto.data(), i, tamanho, c);
        if (c < 0) return false;
    }
    return true;
}

// Trims Unicode white space and line ends from both ends of valid UTF-8 text.
std::string semBrancos(const std::string& texto) {
    const auto tamanho = static_cast<int32_t>(texto.size());
    int32_t inicio = 0;
    while (inicio < tamanho) {
        int32_t proximo = inicio;
        UChar32 c;
        U8_NEXT(texto.data(), proximo, tamanho, c);
        if (!u_isUWhiteSpace(c)) break;
        inicio = proximo;
    }
    int32_t fim = tamanho;
    while (fim > inicio) {
        int32_t anterior = fim;
        UChar32 c;
        U8_PREV(texto.data(), 0, anterior, c);
        if (!u_isUWhiteSpace(c)) break;
        fim = anterior;
    }
    return texto.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(fim - inicio));
}

}  // namespace

std::optional<std::string> chave() {
    if (const auto conteudo = ArquivoDaChave::ler(); conteudo && utf8Valido(*conteudo)) {
        auto aparada = semBrancos(*conteudo);
        if (!aparada.empty()) return aparada;
    }
    if (padrao().booleano(chaveForaDoChaveiro).value_or(false)) return std::nullopt;
    // Set first, so the keychain is asked once only whatever happens next.
    padrao().definirBooleano(chaveForaDoChaveiro, true);
    auto doChaveiro = Chaveiro::ler();
    if (!doChaveiro) return std::nullopt;
    ArquivoDaChave::salvar(*doChaveiro);
    Chaveiro::apagar();
    return doChaveiro;
}

void chave(const std::optional<std::string>& nova) {
    padrao().definirBooleano(chaveForaDoChaveiro, true);
    if (!nova || nova->empty())
        ArquivoDaChave::apagar();
    else
        ArquivoDaChave::salvar(*nova);
    Chaveiro::apagar();
}

}  // namespace FeskNotch::Ajustes
