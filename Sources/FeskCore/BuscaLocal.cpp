#include "FeskCore/BuscaLocal.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace FeskCore::BuscaLocal {
namespace {

constexpr std::size_t limiteDeBackups = 30;
constexpr std::size_t limiteDeSubpastas = 20;

// Case and diacritics ignored, no locale: decompose, drop the combining marks, recompose, fold
// case, lower-case. Normalizer2 instances and UnicodeString folding are safe on any thread.
std::string dobrar(std::string_view texto) {
    UErrorCode erro = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(erro);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(erro);
    if (U_FAILURE(erro)) return std::string(texto);
    const icu::UnicodeString decomposto = nfd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), texto.size())), erro);
    icu::UnicodeString semMarcas;
    for (int32_t i = 0; i < decomposto.length();) {
        const UChar32 c = decomposto.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) semMarcas.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString dobrado = nfc->normalize(semMarcas, erro);
    if (U_FAILURE(erro)) return std::string(texto);
    dobrado.foldCase().toLower(icu::Locale::getRoot());
    std::string saida;
    dobrado.toUTF8String(saida);
    return saida;
}

std::string_view semEspacosNasPontas(std::string_view texto) {
    const auto espaco = [](char c) { return c == ' ' || c == '\t'; };
    while (!texto.empty() && espaco(texto.front()))
        texto.remove_prefix(1);
    while (!texto.empty() && espaco(texto.back()))
        texto.remove_suffix(1);
    return texto;
}

// The last non-empty "/"-separated piece, or the whole path when it has none.
std::string_view ultimoComponente(std::string_view caminho) {
    std::string_view ultimo;
    std::size_t inicio = 0;
    while (inicio <= caminho.size()) {
        const std::size_t fim = std::min(caminho.find('/', inicio), caminho.size());
        if (fim > inicio) ultimo = caminho.substr(inicio, fim - inicio);
        inicio = fim + 1;
    }
    return ultimo.empty() ? caminho : ultimo;
}

DriveAPI::Backup linhaDoBackup(const DriveAPI::Indice::Pasta& pasta) {
    return DriveAPI::Backup{pasta.id, pasta.name, pasta.size, pasta.files, pasta.at, {}, {}, {}};
}

DriveAPI::Backup linhaDaSubpasta(const DriveAPI::Indice::Sub& sub,
                                 const DriveAPI::Indice::Pasta& dono) {
    return DriveAPI::Backup{
        dono.id + ":" + sub.p,
        std::string(ultimoComponente(sub.p)),
        sub.s,
        sub.n,
        dono.at,
        sub.f,
        sub.p,
        dono.name,
    };
}

}  // namespace

std::vector<DriveAPI::Backup> resultados(const DriveAPI::Indice& indice, const std::string& busca,
                                         bool paraSalvar) {
    std::vector<const DriveAPI::Indice::Pasta*> candidatos;
    for (const auto& pasta : indice.backups) {
        if (paraSalvar || (!pasta.uploading && pasta.files > 0)) candidatos.push_back(&pasta);
    }

    const std::string termo = dobrar(semEspacosNasPontas(busca));
    const auto confere = [&termo](std::string_view texto) {
        return dobrar(texto).find(termo) != std::string::npos;
    };

    std::vector<DriveAPI::Backup> linhas;
    const auto linhasDosBackups = [&](auto escolhido) {
        for (const auto* pasta : candidatos) {
            if (linhas.size() == limiteDeBackups) break;
            if (escolhido(*pasta)) linhas.push_back(linhaDoBackup(*pasta));
        }
    };

    if (termo.empty()) {
        linhasDosBackups([](const auto&) { return true; });
        return linhas;
    }
    if (paraSalvar) {
        linhasDosBackups([&](const auto& pasta) { return confere(pasta.name); });
        return linhas;
    }

    std::unordered_map<std::string_view, const DriveAPI::Indice::Pasta*> porId;
    for (const auto* pasta : candidatos)
        porId.try_emplace(pasta->id, pasta);

    std::vector<std::pair<const DriveAPI::Indice::Sub*, const DriveAPI::Indice::Pasta*>> subpastas;
    std::unordered_set<std::string_view> donos;
    for (const auto& sub : indice.dirs) {
        if (subpastas.size() == limiteDeSubpastas) break;
        const auto dono = porId.find(sub.f);
        if (dono == porId.end() || !confere(ultimoComponente(sub.p))) continue;
        subpastas.emplace_back(&sub, dono->second);
        donos.insert(sub.f);
    }

    linhasDosBackups(
        [&](const auto& pasta) { return donos.contains(pasta.id) || confere(pasta.name); });
    for (const auto& [sub, dono] : subpastas)
        linhas.push_back(linhaDaSubpasta(*sub, *dono));
    return linhas;
}

}  // namespace FeskCore::BuscaLocal
