#include "FeskCore/BuscaLocal.h"

#include <gtest/gtest.h>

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

}  // namespace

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
