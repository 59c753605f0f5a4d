#include "FeskCore/BuscaLocal.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace FeskCore::BuscaLocal {
namespace {

constexpr std::size_t limiteDeBackups = 30;
constexpr std::size_t limiteDeSubpastas = 20;

// Appends the text with case and diacritics ignored and no locale (É and é both give e),
// lower-cased: decompose, drop the combining marks, recompose, fold case, lower-case.
// Normalizer2 instances and UnicodeString folding are safe on any thread.
void dobrarComIcu(std::string_view texto, std::string& saida) {
    UErrorCode erro = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(erro);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(erro);
    if (U_FAILURE(erro)) {
        saida.append(texto);
        return;
    }
    const icu::UnicodeString decomposto = nfd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), texto.size())), erro);
    icu::UnicodeString semMarcas;
    for (int32_t i = 0; i < decomposto.length();) {
        const UChar32 c = decomposto.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) semMarcas.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString dobrado = nfc->normalize(semMarcas, erro);
    if (U_FAILURE(erro)) {
        saida.append(texto);
        return;
    }
    dobrado.foldCase().toLower(icu::Locale::getRoot());
    dobrado.toUTF8String(saida);
}

// Below U+0300, where the combining marks begin, nothing reorders or composes and case folding
// needs no context: a text of such code points folds as each of them alone.
constexpr char32_t antesDasMarcas = 0x300;

const std::array<std::string, antesDasMarcas>& dobradosUmAUm() {
    static const auto tabela = [] {
        std::array<std::string, antesDasMarcas> dobrados;
        for (char32_t c = 0; c < antesDasMarcas; ++c) {
            std::string texto;
            icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(texto);
            dobrarComIcu(texto, dobrados[c]);
        }
        return dobrados;
    }();
    return tabela;
}

// The same fold, most names (ASCII and the Latin letters with accents) taken from a table.
void dobrarEm(std::string_view texto, std::string& saida) {
    const auto& tabela = dobradosUmAUm();
    const std::size_t antes = saida.size();
    for (std::size_t i = 0; i < texto.size();) {
        const auto byte = static_cast<unsigned char>(texto[i]);
        if (byte < 0x80) {
            saida.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                       : static_cast<char>(byte));
            ++i;
            continue;
        }
        // Two UTF-8 bytes hold U+0080 to U+07FF; lead bytes C2 to CB stop before U+0300.
        if (byte >= 0xC2 && byte <= 0xCB && i + 1 < texto.size() &&
            (static_cast<unsigned char>(texto[i + 1]) & 0xC0) == 0x80) {
            saida +=
                tabela[((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(texto[i + 1]) & 0x3Fu)];
            i += 2;
            continue;
        }
        saida.resize(antes);
        dobrarComIcu(texto, saida);
        return;
    }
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

void IndicePreparado::Textos::juntar(std::string_view texto) {
    dobrarEm(texto, bytes);
    bytes.push_back('\0');
    inicios.push_back(bytes.size());
}

template <class Aceitar>
void IndicePreparado::Textos::procurar(std::string_view termo, Aceitar aceitar) const {
    // One scan of the whole buffer; a hit that runs past the end of its text is no match.
    const char* const base = bytes.data();
    std::size_t desde = 0;
    std::size_t texto = 0;
    while (desde < bytes.size()) {
        const void* achado =
            ::memmem(base + desde, bytes.size() - desde, termo.data(), termo.size());
        if (!achado) return;
        const auto posicao = static_cast<std::size_t>(static_cast<const char*>(achado) - base);
        // Hits come in order: gallop forward from the last text to the one holding this hit.
        std::size_t passo = 1;
        while (texto + passo < quantos() && inicios[texto + passo] <= posicao) {
            texto += passo;
            passo *= 2;
        }
        const auto fim = inicios.begin() + std::min(texto + passo, quantos());
        texto = std::upper_bound(inicios.begin() + texto, fim, posicao) - inicios.begin() - 1;
        if (posicao + termo.size() < inicios[texto + 1]) {
            if (!aceitar(texto)) return;
            desde = inicios[texto + 1];
        } else {
            desde = posicao + 1;
        }
    }
}

IndicePreparado::IndicePreparado(std::shared_ptr<const DriveAPI::Indice> indice)
    : indice_(std::move(indice)) {
    const auto& backups = indice_->backups;
    const auto& dirs = indice_->dirs;

    std::size_t tamanho = 0;
    for (const auto& pasta : backups)
        tamanho += pasta.name.size() + 1;
    nomes_.bytes.reserve(tamanho);
    nomes_.inicios.reserve(backups.size() + 1);
    candidato_.reserve(backups.size());
    // By id: the first and the last candidate with it.
    std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>> porId;
    porId.reserve(backups.size());
    for (std::uint32_t i = 0; i < backups.size(); ++i) {
        const auto& pasta = backups[i];
        nomes_.juntar(pasta.name);
        const bool oferecido = !pasta.uploading && pasta.files > 0;
        candidato_.push_back(oferecido);
        if (!oferecido) continue;
        const auto [lugar, primeiro] = porId.try_emplace(pasta.id, i, i);
        if (!primeiro) {
            mesmoIdAdiante_.emplace_back(lugar->second.second, i);
            lugar->second.second = i;
        }
    }
    std::sort(mesmoIdAdiante_.begin(), mesmoIdAdiante_.end());

    tamanho = 0;
    for (const auto& sub : dirs)
        tamanho += ultimoComponente(sub.p).size() + 1;
    componentes_.bytes.reserve(tamanho);
    componentes_.inicios.reserve(dirs.size() + 1);
    donoDaSubpasta_.reserve(dirs.size());
    for (const auto& sub : dirs) {
        componentes_.juntar(ultimoComponente(sub.p));
        const auto dono = porId.find(sub.f);
        donoDaSubpasta_.push_back(dono == porId.end() ? nenhum : dono->second.first);
    }
    // Folding may lengthen a text (ß gives ss): what outgrew the reservation doubled.
    nomes_.bytes.shrink_to_fit();
    componentes_.bytes.shrink_to_fit();
}

std::vector<DriveAPI::Backup> IndicePreparado::resultados(const std::string& busca,
                                                          bool paraSalvar) const {
    const auto& backups = indice_->backups;
    std::vector<DriveAPI::Backup> linhas;
    const auto acrescentar = [&](std::size_t i) {
        linhas.push_back(linhaDoBackup(backups[i]));
        return linhas.size() < limiteDeBackups;
    };

    std::string termo;
    dobrarEm(semEspacosNasPontas(busca), termo);
    if (termo.empty()) {
        for (std::size_t i = 0; i < backups.size() && linhas.size() < limiteDeBackups; ++i) {
            if (paraSalvar || candidato_[i]) acrescentar(i);
        }
        return linhas;
    }
    if (paraSalvar) {
        nomes_.procurar(termo, acrescentar);
        return linhas;
    }

    std::vector<std::size_t> subpastas;
    componentes_.procurar(termo, [&](std::size_t i) {
        if (donoDaSubpasta_[i] != nenhum) subpastas.push_back(i);
        return subpastas.size() < limiteDeSubpastas;
    });
    // Every candidate whose id is that of a kept sub-folder's backup, in index order.
    std::vector<std::uint32_t> donos;
    for (const auto i : subpastas) {
        for (auto dono = donoDaSubpasta_[i]; dono != nenhum;) {
            donos.push_back(dono);
            const auto seguinte = std::lower_bound(mesmoIdAdiante_.begin(), mesmoIdAdiante_.end(),
                                                   std::pair(dono, std::uint32_t{0}));
            dono = seguinte != mesmoIdAdiante_.end() && seguinte->first == dono ? seguinte->second
                                                                                : nenhum;
        }
    }
    std::sort(donos.begin(), donos.end());
    donos.erase(std::unique(donos.begin(), donos.end()), donos.end());

    // The candidates whose name matches, merged in index order with the owners.
    auto dono = donos.begin();
    nomes_.procurar(termo, [&](std::size_t i) {
        if (!candidato_[i]) return true;
        for (; dono != donos.end() && *dono <= i; ++dono) {
            if (*dono < i && !acrescentar(*dono)) return false;
        }
        return acrescentar(i);
    });
    for (; dono != donos.end() && linhas.size() < limiteDeBackups; ++dono)
        acrescentar(*dono);

    for (const auto i : subpastas)
        linhas.push_back(linhaDaSubpasta(indice_->dirs[i], backups[donoDaSubpasta_[i]]));
    return linhas;
}

std::size_t IndicePreparado::bytes() const {
    const auto deTextos = [](const Textos& textos) {
        return textos.bytes.capacity() + textos.inicios.capacity() * sizeof(std::size_t);
    };
    return deTextos(nomes_) + deTextos(componentes_) + candidato_.capacity() / 8 +
           donoDaSubpasta_.capacity() * sizeof(std::uint32_t) +
           mesmoIdAdiante_.capacity() * sizeof(mesmoIdAdiante_.front());
}

std::vector<DriveAPI::Backup> resultados(const DriveAPI::Indice& indice, const std::string& busca,
                                         bool paraSalvar) {
    // Borrows the caller's index for the call: no copy, no ownership.
    const std::shared_ptr<const DriveAPI::Indice> emprestado(std::shared_ptr<void>(), &indice);
    return IndicePreparado(emprestado).resultados(busca, paraSalvar);
}

}  // namespace FeskCore::BuscaLocal
