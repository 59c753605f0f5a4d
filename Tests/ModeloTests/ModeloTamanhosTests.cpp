#include <gtest/gtest.h>

#include <functional>

#include "ModeloContado.h"

using namespace FeskNotch;

namespace {

using Estado = ItemFila::Estado;
using Aba = Modelo::AbaAjustes;

ItemFila itemEm(Estado estado, int arquivos = 0) {
    ItemFila item;
    item.nome = "x";
    item.estado = estado;
    item.arquivos.resize(arquivos);
    return item;
}

class Tamanhos : public FeskTestes::ComModeloContado {
protected:
    // The notched screen of the figures, and a plain one with its bar-high notch.
    FeskTestes::GeometriaFixa comNotch{{186, 32}, true};
    FeskTestes::GeometriaFixa semNotch{{180, 27}, false};
};

TEST_F(Tamanhos, EveryScreen) {
    using M = Modelo;
    struct Caso {
        const char* nome;
        std::function<void(M&)> preparar;
        std::optional<Tela> tela;
        QSizeF esperado;
        bool notch = true;
        std::optional<bool> espiando = {};
        std::optional<Aba> aba = {};
    };
    const auto nada = [](M&) {};
    const auto itens = [](Modelo::Itens lista) { return [=](M& m) { m.itens(lista); }; };
    const auto resultados = [](int n) { return [=](M& m) { m.resultados(Modelo::Backups(n)); }; };
    const auto comAviso = [](M& m) {
        m.atualizacao(Atualizador::Versao{"9.0", "x.zip", std::nullopt, std::nullopt});
        auto opcoes = m.opcoes();
        opcoes.atualizarSozinho = false;
        m.opcoes(opcoes);
    };
    Restauracao restauro;
    restauro.nome = "r";
    ItemFila comMotivo = itemEm(Estado::pausado);
    comMotivo.motivo = "pausado";
    const std::vector<Caso> casos = {
        {"save", nada, Tela::salvar, {460, 226}},
        {"drop: n.w + 80 = 266 is raised to 300", nada, Tela::soltar, {300, 160}},
        {"destination", nada, Tela::destino, {400, 246}},
        {"done", nada, Tela::feito, {400, 222}},
        {"name with no question", nada, Tela::nome, {360, 204}},
        {"search, no results: one row", resultados(0), Tela::busca, {460, 216}},
        {"search, 10 results: six rows", resultados(10), Tela::busca, {460, 456}},
        {"search, 10 results, a restore, picking",
         [&](M& m) {
             m.resultados(Modelo::Backups(10));
             m.restauros({restauro});
             m.escolhendoPadrao(true);
         },
         Tela::busca,
         {460, 452}},
        {"search, one result and a finished restore still shown",
         [&](M& m) {
             m.resultados(Modelo::Backups(1));
             Restauracao feito = restauro;
             feito.terminou = true;
             m.restauros({feito});
         },
         Tela::busca,
         {460, 32 + 92 + 48 + 40 + 44}},
        {"queue, one waiting item: 50 raised to 56",
         itens({itemEm(Estado::esperando)}),
         Tela::fila,
         {460, 220}},
        {"queue, one upload with 3 files: 123",
         itens({itemEm(Estado::enviando, 3)}),
         Tela::fila,
         {460, 287}},
        {"queue, one upload with 5 files counts 3",
         itens({itemEm(Estado::enviando, 5)}),
         Tela::fila,
         {460, 287}},
        {"queue, one upload with 1 file",
         itens({itemEm(Estado::enviando, 1)}),
         Tela::fila,
         {460, 245}},
        {"queue, six uploads: rows capped at 300",
         itens(Modelo::Itens(6, itemEm(Estado::enviando, 3))),
         Tela::fila,
         {460, 464}},
        {"queue, a reason and the cancel question",
         [&](M& m) {
             m.itens({comMotivo, itemEm(Estado::esperando)});
             m.cancelando(m.itens()[0].id);
         },
         Tela::fila,
         {460, 32 + 132 + 110 + 50}},
        {"queue waiting for the network",
         [](M& m) {
             m.itens({itemEm(Estado::pausado)});
             m.semRede(true);
         },
         Tela::fila,
         {460, 240}},
        {"queue on a costly network",
         [](M& m) {
             m.itens({itemEm(Estado::esperando)});
             m.redeCara(true);
         },
         Tela::fila,
         {460, 240}},
        {"settings, envio", nada, Tela::ajustes, {460, 283}, true, {}, Aba::envio},
        {"settings, cartao", nada, Tela::ajustes, {460, 255}, true, {}, Aba::cartao},
        {"settings, conta", nada, Tela::ajustes, {460, 291}, true, {}, Aba::conta},
        {"settings, geral with the update notice",
         comAviso,
         Tela::ajustes,
         {460, 487},
         true,
         {},
         Aba::geral},
        {"settings, the model's own tab",
         [](M& m) { m.abaAjustes(Aba::geral); },
         Tela::ajustes,
         {460, 425}},
        {"settings without a key, geral",
         [](M& m) { m.temChave(false); },
         Tela::ajustes,
         {460, 251},
         true,
         {},
         Aba::geral},
        {"settings without a key, conta",
         [](M& m) { m.temChave(false); },
         Tela::ajustes,
         {460, 251},
         true,
         {},
         Aba::conta},
        {"collapsed, idle", nada, Tela::recolhido, {186, 32}},
        {"collapsed, uploading without peeking",
         itens({itemEm(Estado::esperando)}),
         Tela::recolhido,
         {314, 32}},
        {"collapsed, a notice shown", [](M& m) { m.aviso("Enviado"); }, Tela::recolhido, {314, 32}},
        {"collapsed, a restore without peeking",
         [&](M& m) { m.restauros({restauro}); },
         Tela::recolhido,
         {314, 32}},
        {"collapsed, uploading without a notch",
         itens({itemEm(Estado::esperando)}),
         Tela::recolhido,
         {180, 27},
         false},
        {"collapsed, idle without a notch", nada, Tela::recolhido, {180, 27}, false},
        {"peeking", itens({itemEm(Estado::enviando)}), Tela::recolhido, {380, 116}, true, true},
        {"peeking without a notch",
         itens({itemEm(Estado::enviando)}),
         Tela::recolhido,
         {380, 111},
         false,
         true},
        {"peeking at nothing", nada, Tela::recolhido, {186, 32}, true, true},
        {"an open screen under a plain notch", nada, Tela::salvar, {460, 221}, false},
        {"the model's own screen", [](M& m) { m.tela(Tela::feito); }, std::nullopt, {400, 222}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::ModeloContado m(geometria, ambiente());
        m.temChave(true);
        caso.preparar(m);
        const Geometria& g = caso.notch ? comNotch : semNotch;
        EXPECT_EQ(m.tamanho(g, caso.tela, caso.espiando, caso.aba), caso.esperado);
    }
}

TEST_F(Tamanhos, ArgumentsLeftOutTakeTheModelsState) {
    modelo.temChave(true);
    modelo.itens({itemEm(Estado::enviando)});
    modelo.espiando(true);
    EXPECT_EQ(modelo.tamanho(comNotch), QSizeF(380, 116));
    EXPECT_EQ(modelo.tamanho(comNotch, std::nullopt, false), QSizeF(314, 32));
    modelo.tela(Tela::ajustes);
    modelo.abaAjustes(Aba::cartao);
    EXPECT_EQ(modelo.tamanho(comNotch), QSizeF(460, 255));
    EXPECT_EQ(modelo.tamanho(comNotch, std::nullopt, std::nullopt, Aba::conta), QSizeF(460, 291));
    EXPECT_EQ(modelo.tamanho(comNotch, Tela::destino), QSizeF(400, 246));
}

TEST_F(Tamanhos, TheNameScreenIsWiderForLooseFiles) {
    modelo.temChave(true);
    falso.volumes.uuids = {{casa.casa() / "cartao", "C"}};
    std::filesystem::create_directories(casa.casa() / "cartao/DCIM");
    const auto a = escrever("a.jpg");
    modelo.receber({FeskTestes::urlDe(casa.casa() / "cartao"), FeskTestes::urlDe(a)});
    EXPECT_EQ(modelo.tamanho(comNotch), QSizeF(360, 204)) << "a card first";
    modelo.cancelarNome();
    EXPECT_EQ(modelo.tamanho(comNotch), QSizeF(460, 204)) << "then the loose files";
}

TEST_F(Tamanhos, TheWindowHoldsTheTallestSettingsTab) {
    modelo.temChave(true);
    modelo.tela(Tela::ajustes);
    for (const Aba aba : Modelo::abas) {
        modelo.abaAjustes(aba);
        EXPECT_EQ(modelo.tamanhoDaJanela(comNotch), QSizeF(460, 425));
    }
    EXPECT_EQ(modelo.tamanhoDaJanela(comNotch, Tela::fila), QSizeF(460, 220));
    modelo.atualizacao(Atualizador::Versao{"9.0", "x.zip", std::nullopt, std::nullopt});
    auto opcoes = modelo.opcoes();
    opcoes.atualizarSozinho = false;
    modelo.opcoes(opcoes);
    EXPECT_EQ(modelo.tamanhoDaJanela(comNotch), QSizeF(460, 487));

    modelo.temChave(false);
    EXPECT_EQ(modelo.tamanhoDaJanela(comNotch), QSizeF(460, 313));
    modelo.atualizacao(std::nullopt);
    EXPECT_EQ(modelo.tamanhoDaJanela(comNotch), QSizeF(460, 251));
    EXPECT_EQ(modelo.tamanhoDaJanela(comNotch, Tela::recolhido, false), QSizeF(186, 32));
}

TEST_F(Tamanhos, CornerRadius) {
    EXPECT_EQ(modelo.raio(comNotch), 10);
    EXPECT_EQ(modelo.raio(semNotch), 8);
    modelo.espiando(true);
    EXPECT_EQ(modelo.raio(comNotch), 10) << "peeking at nothing";
    modelo.itens({itemEm(Estado::pausado)});
    EXPECT_EQ(modelo.raio(comNotch), 26);
    EXPECT_EQ(modelo.raio(semNotch), 26);
    modelo.espiando(false);
    EXPECT_EQ(modelo.raio(semNotch), 8);
    modelo.temChave(true);
    modelo.tela(Tela::fila);
    EXPECT_EQ(modelo.raio(comNotch), 26);
    EXPECT_EQ(modelo.raio(semNotch), 26);
}

}  // namespace
