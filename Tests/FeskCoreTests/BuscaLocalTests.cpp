#include "FeskCore/BuscaLocal.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

using namespace FeskCore;

namespace {

DriveAPI::Indice::Pasta backup(std::string id, std::string nome, std::int64_t arquivos = 1,
                               bool enviando = false) {
    return {std::move(id), std::move(nome), 100, arquivos, 5000.0, enviando};
}

DriveAPI::Indice::Sub subpasta(std::string dono, std::string caminho) {
    return {std::move(dono), std::move(caminho), 3, 30};
}

std::vector<std::string> ids(const std::vector<DriveAPI::Backup>& linhas) {
    std::vector<std::string> saida;
    for (const auto& linha : linhas)
        saida.push_back(linha.id);
    return saida;
}

// The fold as its definition reads, one ICU step after the other on the whole text.
std::string dobraDeReferencia(const std::string& texto) {
    UErrorCode erro = U_ZERO_ERROR;
    const auto decomposto = icu::Normalizer2::getNFDInstance(erro)->normalize(
        icu::UnicodeString::fromUTF8(texto), erro);
    icu::UnicodeString semMarcas;
    for (int32_t i = 0; i < decomposto.length(); i = decomposto.moveIndex32(i, 1)) {
        if (u_charType(decomposto.char32At(i)) != U_NON_SPACING_MARK)
            semMarcas.append(decomposto.char32At(i));
    }
    auto dobrado = icu::Normalizer2::getNFCInstance(erro)->normalize(semMarcas, erro);
    EXPECT_TRUE(U_SUCCESS(erro));
    std::string saida;
    dobrado.foldCase().toLower(icu::Locale::getRoot()).toUTF8String(saida);
    return saida;
}

}  // namespace

TEST(BuscaLocal, OIndicePreparadoAcertaOQueADobraDeReferenciaAcerta) {
    using namespace std::string_literals;
    const std::vector<std::string> nomes = {"Férias",
                                            "FE\xCC\x81RIAS",
                                            "Straße",
                                            "STRASSE",
                                            "\xEF\xAC\x81nanças",
                                            "İstanbul",
                                            "ΣΊΣΥΦΟΣ",
                                            "σίσυφος",
                                            "한국 사진",
                                            "ǅemal",
                                            "Ǆ",
                                            "ŉ",
                                            "Øresund",
                                            "æble",
                                            "Ⅻ Capítulo",
                                            "\xE2\x84\xAA",
                                            "Noël",
                                            "\xFF\xFE inválido",
                                            "",
                                            "xa",
                                            "bx",
                                            "a\0b"s,
                                            "praia\0"s,
                                            "ÀÉÎÕÜ çÇ",
                                            "Ｆｕｌｌ"};
    DriveAPI::Indice indice{"v", {}, {}};
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        indice.backups.push_back(backup("b" + std::to_string(i), nomes[i]));
        indice.dirs.push_back(subpasta("b" + std::to_string(i), "raiz/" + nomes[i]));
    }
    const BuscaLocal::IndicePreparado preparado(std::make_shared<const DriveAPI::Indice>(indice));

    // The term trimmed of spaces and tabs; each sub-folder's last component is its backup's name.
    for (const auto& [termo, aparado] :
         std::vector<std::pair<std::string, std::string>>{{" FÉRIAS\t", "FÉRIAS"},
                                                          {"ferias", ""},
                                                          {"e\xCC\x81", ""},
                                                          {"\xCC\x81", ""},
                                                          {"strasse", ""},
                                                          {"ß", ""},
                                                          {"fi", ""},
                                                          {"\xEF\xAC\x81", ""},
                                                          {"istanbul", ""},
                                                          {"σισυφοσ", ""},
                                                          {"ς", ""},
                                                          {"국", ""},
                                                          {"ǆ", ""},
                                                          {"dž", ""},
                                                          {"ʼn", ""},
                                                          {"ø", ""},
                                                          {"ⅻ", ""},
                                                          {"k", ""},
                                                          {"\xFF", ""},
                                                          {"a\0b"s, ""},
                                                          {"praia", ""},
                                                          {"àéîõü", ""},
                                                          {"full", ""},
                                                          {"raiz", ""}}) {
        const std::string dobrado = dobraDeReferencia(aparado.empty() ? termo : aparado);
        std::vector<std::string> backups, subpastas;
        for (std::size_t i = 0; i < nomes.size(); ++i) {
            const std::string id = "b" + std::to_string(i);
            if (dobraDeReferencia(nomes[i]).find(dobrado) != std::string::npos)
                backups.push_back(id);
            const std::string componente = nomes[i].empty() ? "raiz" : nomes[i];
            if (!dobrado.empty() && subpastas.size() < 20 &&
                dobraDeReferencia(componente).find(dobrado) != std::string::npos)
                subpastas.push_back(id + ":raiz/" + nomes[i]);
        }
        EXPECT_EQ(ids(preparado.resultados(termo, true)), backups) << termo;
        std::vector<std::string> linhasDeSubpasta;
        for (const auto& linha : preparado.resultados(termo, false)) {
            if (linha.folderId) linhasDeSubpasta.push_back(linha.id);
        }
        EXPECT_EQ(linhasDeSubpasta, subpastas) << termo;
    }
}

TEST(BuscaLocal, DobraMaiusculasEAcentosEAparaOTermo) {
    const DriveAPI::Indice indice{
        "v",
        {backup("1", "Férias 2023"), backup("2", "FERIAS"), backup("3", "Férias-2023"),
         backup("4", "Trabalho"), backup("5", "ÇÃO")},
        {}};
    struct Caso {
        std::string termo;
        std::vector<std::string> esperado;
    };
    for (const auto& caso : {
             Caso{"ferias", {"1", "2", "3"}},
             Caso{" \tFérias  ", {"1", "2", "3"}},
             Caso{"ferias 2023", {"1"}},
             Caso{"cao", {"5"}},
             Caso{"xyz", {}},
         }) {
        EXPECT_EQ(ids(BuscaLocal::resultados(indice, caso.termo, false)), caso.esperado)
            << caso.termo;
    }
}

TEST(BuscaLocal, TermoVazioDaOsPrimeiros30CandidatosNaOrdemDoIndice) {
    DriveAPI::Indice indice{"v", {backup("enviando", "a", 1, true), backup("vazio", "a", 0)}, {}};
    for (int i = 0; i < 35; ++i)
        indice.backups.push_back(backup(std::to_string(i), "b"));
    const auto linhas = BuscaLocal::resultados(indice, "   ", false);
    ASSERT_EQ(linhas.size(), 30u);
    EXPECT_EQ(linhas.front().id, "0");
    EXPECT_EQ(linhas.back().id, "29");
    EXPECT_EQ(ids(BuscaLocal::resultados(indice, "", true)).front(), "enviando");
}

TEST(BuscaLocal, ParaSalvarOfereceBackupsEmEnvioEVaziosESemSubpastas) {
    const DriveAPI::Indice indice{
        "v",
        {backup("e", "Praia", 1, true), backup("v", "Praia velha", 0), backup("ok", "Casa")},
        {subpasta("ok", "praia")}};
    EXPECT_EQ(ids(BuscaLocal::resultados(indice, "praia", true)),
              (std::vector<std::string>{"e", "v"}));
    EXPECT_EQ(ids(BuscaLocal::resultados(indice, "praia", false)),
              (std::vector<std::string>{"ok", "ok:praia"}));
}

TEST(BuscaLocal, BackupEmEnvioOuVazioNaoEDonoDeSubpasta) {
    const DriveAPI::Indice indice{"v",
                                  {backup("e", "Praia", 1, true), backup("v", "Praia", 0)},
                                  {subpasta("e", "praia"), subpasta("v", "praia")}};
    EXPECT_TRUE(BuscaLocal::resultados(indice, "praia", false).empty());
}

TEST(BuscaLocal, LinhaDeSubpastaApontaParaOBackupQueAGuarda) {
    const DriveAPI::Indice indice{
        "v", {backup("b1", "Verão"), backup("b2", "Outro")}, {subpasta("b1", "viagem/praia/")}};
    EXPECT_TRUE(BuscaLocal::resultados(indice, "viagem", false).empty());

    const auto linhas = BuscaLocal::resultados(indice, "praia", false);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0], (DriveAPI::Backup{"b1", "Verão", 100, 1, 5000.0, {}, {}, {}}));
    EXPECT_EQ(linhas[1], (DriveAPI::Backup{"b1:viagem/praia/", "praia", 30, 3, 5000.0, "b1",
                                           "viagem/praia/", "Verão"}));
    EXPECT_EQ(linhas[1].pasta(), "b1");
}

TEST(BuscaLocal, CaminhoSemComponenteUsaOProprioCaminhoComoNome) {
    const DriveAPI::Indice indice{"v", {backup("b", "B")}, {subpasta("b", "//")}};
    const auto linhas = BuscaLocal::resultados(indice, "/", false);
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].name, "//");
}

TEST(BuscaLocal, LimitesDe20SubpastasE30Backups) {
    DriveAPI::Indice indice{"v", {}, {}};
    for (int i = 0; i < 40; ++i)
        indice.backups.push_back(backup("f" + std::to_string(i), "foto"));
    indice.backups.push_back(backup("tarde", "outro"));
    for (int i = 0; i < 25; ++i)
        indice.dirs.push_back(subpasta("f0", "x/foto" + std::to_string(i)));
    indice.dirs.push_back(subpasta("tarde", "foto-tarde"));

    const auto linhas = BuscaLocal::resultados(indice, "foto", false);
    ASSERT_EQ(linhas.size(), 50u);
    EXPECT_EQ(linhas[29].id, "f29");
    EXPECT_EQ(linhas[30].id, "f0:x/foto0");
    EXPECT_EQ(linhas[49].id, "f0:x/foto19");
    for (const auto& linha : linhas)
        EXPECT_NE(linha.pasta(), "tarde");
}

TEST(BuscaLocal, DonoSemNomeCorrespondenteVemAntesDasSubpastasEIdsRepetidosFicam) {
    const DriveAPI::Indice indice{"v",
                                  {backup("a", "Casa"), backup("b", "Neve"), backup("b", "Neve 2")},
                                  {subpasta("b", "neve/praia"), subpasta("a", "praia")}};
    EXPECT_EQ(ids(BuscaLocal::resultados(indice, "praia", false)),
              (std::vector<std::string>{"a", "b", "b", "b:neve/praia", "a:praia"}));
    const auto linhas = BuscaLocal::resultados(indice, "praia", false);
    EXPECT_EQ(linhas[3].parent, "Neve");
}

TEST(BuscaLocal, IndiceSemBackupsNaoDaNada) {
    const DriveAPI::Indice indice{"v", {}, {subpasta("a", "praia")}};
    for (const char* termo : {"", "praia"}) {
        EXPECT_TRUE(BuscaLocal::resultados(indice, termo, false).empty());
        EXPECT_TRUE(BuscaLocal::resultados(indice, termo, true).empty());
    }
}
