#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "ModeloContado.h"

using namespace FeskNotch;
using FeskTestes::urlDe;
namespace fs = std::filesystem;

namespace {

using Pedido = Modelo::PedidoDeNome;
using Estado = ItemFila::Estado;

struct ItemEsperado {
    std::string nome;
    fs::path pasta;
    std::optional<std::string> volume;
};

ItemFila naFila(const fs::path& pasta, Estado estado, std::optional<std::string> volume) {
    ItemFila item;
    item.nome = "antes";
    item.pasta = pasta;
    item.estado = estado;
    item.volume = std::move(volume);
    return item;
}

class Entrada : public FeskTestes::ComModeloContado {
protected:
    void SetUp() override {
        for (const char* pasta : {"Fotos", "Outra", "Projeto/DCIM", "App.app", "cartao/DCIM",
                                  "pendrive", "Minhas Fotos"}) {
            fs::create_directories(casa.casa() / pasta);
        }
        escrever("nota.txt");
        escrever("nota2.txt");
        fs::create_symlink(casa.casa() / "sumiu", casa.casa() / "quebrado");
        fs::create_directory_symlink(casa.casa() / "Fotos", casa.casa() / "atalho");
    }

    // The home lies on one file system; the card and the stick are mounted on their own.
    void montar() {
        falso.volumes.uuids = {{casa.raiz().caminho(), "UUID-RAIZ"},
                               {casa.casa() / "cartao", "UUID-C"},
                               {casa.casa() / "pendrive", "UUID-P"}};
        falso.volumes.nomes = {{casa.casa() / "cartao", "EOS_DIGITAL"},
                               {casa.casa() / "pendrive", "PENDRIVE"}};
    }
};

TEST(CaminhoLocal, FileUrlsBecomeTheirBytes) {
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl("https://exemplo.test/a")), std::nullopt);
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl("mailto:a@b.test")), std::nullopt);
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl("file:///tmp/Minhas%20Fotos/")), "/tmp/Minhas Fotos/");
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl("file:///tmp/caf%C3%A9")), "/tmp/caf\xC3\xA9");
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl("file:///tmp/100%25")), "/tmp/100%");
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl::fromEncoded("file:///tmp/%FF%FE")), "/tmp/\xFF\xFE")
        << "bytes that are not UTF-8 survive";
    EXPECT_EQ(CaminhoLocal::deUrl(urlDe("/tmp/a\nb\xE9")), "/tmp/a\nb\xE9");
    EXPECT_EQ(CaminhoLocal::deUrl(QUrl::fromLocalFile("/tmp/pasta com espaço")),
              "/tmp/pasta com espa\xC3\xA7o");
}

TEST(CaminhoLocal, StandardizedAndNamed) {
    EXPECT_EQ(CaminhoLocal::padronizado("/a/./b/../c/"), "/a/c");
    EXPECT_EQ(CaminhoLocal::padronizado("/a//b///"), "/a/b");
    EXPECT_EQ(CaminhoLocal::padronizado("/"), "/");
    EXPECT_TRUE(CaminhoLocal::padronizado("relativo/x").is_absolute());
    EXPECT_EQ(CaminhoLocal::ultimoNome("/a/Fotos/"), "Fotos");
    EXPECT_EQ(CaminhoLocal::ultimoNome("/"), "/");
    EXPECT_EQ(CaminhoLocal::ultimoNome("/a/x\xFFy"), "x\uFFFDy");
}

// Every kind of drop, each on a fresh model over the same folders.
TEST_F(Entrada, WhatEachDropQueuesAsksOrFindsQueued) {
    montar();
    struct Caso {
        const char* nome;
        std::function<void(Modelo&)> preparar;
        std::function<QList<QUrl>()> soltar;
        std::vector<ItemEsperado> novos;
        std::vector<Pedido> pedidos;
        Tela tela;
        bool jaNaFila = false;
    };
    const auto comChave = [](Modelo& m) { m.temChave(true); };
    const auto comPadrao = [](Modelo& m) {
        m.temChave(true);
        m.pastaPadrao(Ajustes::PastaPadrao{"p1", "Tudo"});
    };
    const auto comItem = [](fs::path pasta, Estado estado, std::optional<std::string> volume) {
        return [=](Modelo& m) {
            m.temChave(true);
            m.itens({naFila(pasta, estado, volume)});
        };
    };
    const std::vector<Caso> casos = {
        {"web links and text do nothing, not even without a key",
         [](Modelo&) {},
         [] {
             return QList<QUrl>{QUrl("https://exemplo.test/a"), QUrl("mailto:a@b.test")};
         },
         {},
         {},
         Tela::recolhido},
        {"no key: the settings open and nothing is queued",
         [](Modelo&) {},
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {},
         {},
         Tela::ajustes},
        {"a plain folder is queued as dropped, named after its last component",
         comChave,
         [&] { return QList<QUrl>{urlDe(c("Fotos").string() + "/")}; },
         {{"Fotos", c("Fotos").string() + "/", "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"an application bundle goes with the loose files; the folder is queued",
         comChave,
         [&] {
             return QList<QUrl>{urlDe(c("App.app")), urlDe(c("Outra"))};
         },
         {{"Outra", c("Outra"), "UUID-RAIZ"}},
         {{Pedido::soltos, {c("App.app")}}},
         Tela::nome},
        {"a card dropped is asked for a name while inserted cards are not",
         comChave,
         [&] { return QList<QUrl>{urlDe(c("cartao"))}; },
         {},
         {{Pedido::cartao, {c("cartao")}}},
         Tela::nome},
        {"DCIM inside a folder that is no volume: a plain folder",
         comChave,
         [&] { return QList<QUrl>{urlDe(c("Projeto"))}; },
         {{"Projeto", c("Projeto"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"default destination: folders asked together, then the card; the stick queued",
         comPadrao,
         [&] {
             return QList<QUrl>{urlDe(c("Fotos")), urlDe(c("cartao")), urlDe(c("Outra")),
                                urlDe(c("pendrive"))};
         },
         {{"PENDRIVE", c("pendrive"), "UUID-P"}},
         {{Pedido::destino, {c("Fotos"), c("Outra")}}, {Pedido::cartao, {c("cartao")}}},
         Tela::destino},
        {"a duplicate alone: the notice, and nothing else changes",
         comItem(c("Fotos"), Estado::esperando, "UUID-RAIZ"),
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {},
         {},
         Tela::recolhido,
         true},
        {"a duplicate with a new folder: the new one is queued, no notice",
         comItem(c("Fotos"), Estado::enviando, "UUID-RAIZ"),
         [&] {
             return QList<QUrl>{urlDe(c("Fotos")), urlDe(c("Outra"))};
         },
         {{"Outra", c("Outra"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"a duplicate with a loose file: the file is asked for, no notice",
         comItem(c("Fotos"), Estado::pausado, "UUID-RAIZ"),
         [&] {
             return QList<QUrl>{urlDe(c("Fotos")), urlDe(c("nota.txt"))};
         },
         {},
         {{Pedido::soltos, {c("nota.txt")}}},
         Tela::nome},
        {"the same path on another volume is no duplicate",
         comItem(c("Fotos"), Estado::esperando, "OUTRO"),
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {{"Fotos", c("Fotos"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"an item that recorded no volume matches the path on any",
         comItem(c("Fotos"), Estado::preparando, std::nullopt),
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {},
         {},
         Tela::recolhido,
         true},
        {"paths compare standardized and canonically equivalent",
         comItem(c("Fotos/../Fotos//"), Estado::esperando, "UUID-RAIZ"),
         [&] { return QList<QUrl>{urlDe(c("./Fotos"))}; },
         {},
         {},
         Tela::recolhido,
         true},
        {"a failed item is no duplicate",
         comItem(c("Fotos"), Estado::falha("x"), "UUID-RAIZ"),
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {{"Fotos", c("Fotos"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"a finished item is no duplicate",
         comItem(c("Fotos"), Estado::concluido, "UUID-RAIZ"),
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {{"Fotos", c("Fotos"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"a cancelled item is no duplicate",
         comItem(c("Fotos"), Estado::cancelado, "UUID-RAIZ"),
         [&] { return QList<QUrl>{urlDe(c("Fotos"))}; },
         {{"Fotos", c("Fotos"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"one folder twice in one drop is queued once, without the notice",
         comChave,
         [&] {
             return QList<QUrl>{urlDe(c("Fotos")), urlDe(c("Fotos/"))};
         },
         {{"Fotos", c("Fotos"), "UUID-RAIZ"}},
         {},
         Tela::fila},
        {"gone, dangling and linked paths are loose files",
         comChave,
         [&] {
             return QList<QUrl>{urlDe(c("sumiu")), urlDe(c("quebrado")), urlDe(c("atalho")),
                                QUrl("https://exemplo.test/")};
         },
         {},
         {{Pedido::soltos, {c("sumiu"), c("quebrado"), c("atalho")}}},
         Tela::nome},
        {"blanks in a name come through the URL's encoding",
         comChave,
         [&] {
             return QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(c("Minhas Fotos")))};
         },
         {{"Minhas Fotos", c("Minhas Fotos"), "UUID-RAIZ"}},
         {},
         Tela::fila},
    };

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::ModeloContado novo(geometria, ambiente());
        caso.preparar(novo);
        const auto antes = novo.itens();
        QSignalSpy aviso(&novo, &Modelo::alterouAviso);

        novo.receber(caso.soltar());

        ASSERT_EQ(novo.itens().size(), antes.size() + caso.novos.size());
        EXPECT_TRUE(std::equal(antes.begin(), antes.end(), novo.itens().begin()));
        for (std::size_t n = 0; n < caso.novos.size(); ++n) {
            const ItemFila& item = novo.itens()[antes.size() + n];
            const ItemEsperado& esperado = caso.novos[n];
            EXPECT_EQ(item.nome, esperado.nome);
            EXPECT_EQ(item.pasta, esperado.pasta);
            EXPECT_EQ(item.volume, esperado.volume);
            EXPECT_FALSE(item.id.isNull());
            EXPECT_TRUE(item.soltos.empty());
            EXPECT_FALSE(item.cartao);
            EXPECT_EQ(item.dentroDe, std::nullopt);
            EXPECT_FALSE(item.soltosNaRaiz);
            EXPECT_FALSE(item.backupNovo);
            EXPECT_EQ(item.estado, Estado::esperando);
            EXPECT_EQ(item.total + item.feito + item.arquivosTotal + item.arquivosProntos, 0);
            EXPECT_TRUE(item.arquivos.empty());
            EXPECT_EQ(item.backup, std::nullopt);
            EXPECT_EQ(item.motivo, std::nullopt);
            EXPECT_TRUE(item.pulados.empty());
        }
        // Saved at once, so a quit before the dispatcher starts them loses nothing.
        const auto guardada = nlohmann::json::parse(Ajustes::padrao().dados("fila").value_or("[]"));
        std::vector<std::string> pastasGuardadas;
        for (const auto& registro : guardada)
            pastasGuardadas.push_back(registro.value("pasta", ""));
        for (const auto& esperado : caso.novos) {
            EXPECT_NE(
                std::find(pastasGuardadas.begin(), pastasGuardadas.end(), esperado.pasta.string()),
                pastasGuardadas.end())
                << esperado.pasta;
        }
        EXPECT_EQ(novo.pedidosDeNome(), caso.pedidos);
        EXPECT_EQ(novo.tela(), caso.tela);
        if (caso.jaNaFila) {
            EXPECT_EQ(novo.aviso(), "Já na fila");
        } else {
            EXPECT_EQ(aviso.count(), 0);
        }
    }
}

TEST_F(Entrada, NamesThatAreNotUtf8KeepTheirBytes) {
    montar();
    modelo.temChave(true);
    const fs::path estranha = c("f\xFF\xFE");
    fs::create_directory(estranha);
    const fs::path arquivo = escrever("linha\nnova \xE9.txt");

    modelo.receber({urlDe(estranha), urlDe(arquivo)});

    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.itens()[0].pasta, estranha);
    EXPECT_EQ(modelo.itens()[0].nome, "f\uFFFD\uFFFD") << "a name is text";
    EXPECT_EQ(modelo.pedidosDeNome(), (std::vector<Pedido>{{Pedido::soltos, {arquivo}}}));

    modelo.receber({urlDe(estranha)});
    EXPECT_EQ(modelo.itens().size(), 1u) << "found again by its bytes";
}

TEST_F(Entrada, CanonicallyEquivalentPathsAreOneFolder) {
    montar();
    modelo.temChave(true);
    const fs::path composta = c("Caf\xC3\xA9");     // é as one code point
    const fs::path decomposta = c("Cafe\xCC\x81");  // e + combining acute
    fs::create_directory(composta);
    modelo.itens({naFila(decomposta, Estado::esperando, "UUID-RAIZ")});
    modelo.receber({urlDe(composta)});
    EXPECT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.aviso(), "Já na fila");
}

TEST_F(Entrada, TheDispatcherRunsLastUnlessOnlyDuplicatesCame) {
    montar();
    cliente = clienteMudo();
    {
        FeskTestes::ModeloContado m(geometria, ambiente());
        m.temChave(true);
        m.receber({urlDe(c("Fotos"))});
        FeskTestes::rodarEventos();
        ASSERT_EQ(m.envios.size(), 1u);
        EXPECT_EQ(m.envios[0].nome, "Fotos");
        EXPECT_EQ(m.itens()[0].estado, Estado::preparando);
    }
    {
        FeskTestes::ModeloContado m(geometria, ambiente());
        m.temChave(true);
        m.itens({naFila(c("Outra"), Estado::esperando, "UUID-RAIZ")});
        m.receber({urlDe(c("nota.txt"))});
        FeskTestes::rodarEventos();
        ASSERT_EQ(m.envios.size(), 1u) << "a question alone runs it too";
        EXPECT_EQ(m.envios[0].pasta, c("Outra"));
    }
    {
        FeskTestes::ModeloContado m(geometria, ambiente());
        m.temChave(true);
        m.itens({naFila(c("Fotos"), Estado::esperando, "UUID-RAIZ")});
        m.receber({urlDe(c("Fotos"))});
        FeskTestes::rodarEventos();
        EXPECT_EQ(m.aviso(), "Já na fila");
        EXPECT_TRUE(m.envios.empty()) << "a duplicate alone leaves the dispatcher alone";
        EXPECT_EQ(m.itens()[0].estado, Estado::esperando);
    }
}

TEST_F(Entrada, HundredsOfFoldersInOneDropAreQueuedInOrder) {
    montar();
    modelo.temChave(true);
    QList<QUrl> urls;
    for (int n = 0; n < 300; ++n) {
        const auto pasta = c("lote/p" + std::to_string(n));
        fs::create_directories(pasta);
        urls.push_back(urlDe(pasta));
        if (n % 100 == 0) urls.push_back(urlDe(pasta));
    }
    modelo.receber(urls);
    ASSERT_EQ(modelo.itens().size(), 300u);
    for (int n = 0; n < 300; ++n)
        EXPECT_EQ(modelo.itens()[n].nome, "p" + std::to_string(n));
    EXPECT_EQ(modelo.tela(), Tela::fila);
}

TEST_F(Entrada, DropWhileAQuestionShowsWaitsBehindIt) {
    montar();
    modelo.temChave(true);
    modelo.receber({urlDe(c("nota.txt"))});
    ASSERT_EQ(modelo.tela(), Tela::nome);
    QSignalSpy telas(&modelo, &Modelo::alterouTela);

    modelo.receber({urlDe(c("Outra")), urlDe(c("cartao")), urlDe(c("nota2.txt"))});

    EXPECT_EQ(telas.count(), 0);
    EXPECT_EQ(modelo.tela(), Tela::nome);
    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.itens()[0].nome, "Outra");
    EXPECT_EQ(modelo.pedidosDeNome(), (std::vector<Pedido>{{Pedido::soltos, {c("nota.txt")}},
                                                           {Pedido::cartao, {c("cartao")}},
                                                           {Pedido::soltos, {c("nota2.txt")}}}));
}

}  // namespace
