#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "ModeloContado.h"

using namespace FeskNotch;
using FeskTestes::pendentesEmMicros;
using FeskTestes::urlDe;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;
using Backup = FeskCore::DriveAPI::Backup;

const char* nomeDa(Tela tela) {
    static const char* const nomes[] = {"recolhido", "salvar", "soltar", "nome",   "destino",
                                        "fila",      "feito",  "busca",  "ajustes"};
    return nomes[static_cast<int>(tela)];
}

ItemFila itemNoEstado(Estado estado) {
    ItemFila item;
    item.nome = "x";
    item.estado = estado;
    return item;
}

class Telas : public FeskTestes::ComModeloContado {
protected:
    // A loose file waiting for its name, twice when `dois`.
    void perguntar(FeskTestes::ModeloContado& m, bool dois = false) {
        const auto a = escrever("a.jpg");
        m.receber({urlDe(a)});
        if (dois) m.receber({urlDe(a)});
    }
    void perguntarDestino(FeskTestes::ModeloContado& m) {
        fs::create_directories(casa.casa() / "Fotos");
        m.pastaPadrao(Ajustes::PastaPadrao{"p", "Tudo"});
        m.receber({urlDe(casa.casa() / "Fotos")});
    }
};

// Every transition of the screen table, each from a fresh model.
TEST_F(Telas, TransitionTable) {
    using M = FeskTestes::ModeloContado;
    struct Caso {
        std::string nome;
        std::function<void(M&)> preparar;
        std::function<void(M&)> evento;
        Tela depois;
    };
    const auto chave = [](M& m) { m.temChave(true); };
    const auto em = [](Tela tela, bool comChave = true, bool ativo = false) {
        return [=](M& m) {
            m.temChave(true);
            if (ativo) m.itens({itemNoEstado(Estado::pausado)});
            m.tela(tela);
            m.temChave(comChave);
        };
    };
    const auto clicar = [](M& m) { m.clicarRecolhido(); };
    const auto entrar = [](M& m) { m.mouseNoNotch(true); };
    const auto arrastar = [](M& m) { m.comecouArrastar(2); };
    const auto fora = [](M& m) { m.recolher(); };
    const auto sozinho = [this](M& m) {
        m.mouseNoNotch(false);
        falso.agenda.avancar(3.0);
    };
    const auto esc = [](M& m) { m.esc(); };
    const auto engrenagem = [](M& m) { m.alternarAjustes(); };
    const auto soltarFora = [this](M& m) {
        m.comecouArrastar(1);
        m.terminouArrastar();
        falso.agenda.avancar(0.35);
    };

    std::vector<Caso> casos = {
        {"click without a key", [](M&) {}, clicar, Tela::ajustes},
        {"click with an active item", em(Tela::recolhido, true, true), clicar, Tela::fila},
        {"click with a key", chave, clicar, Tela::busca},
        {"pointer enters without a key", [](M&) {}, entrar, Tela::ajustes},
        {"pointer enters with a paused item", em(Tela::recolhido, true, true), entrar, Tela::fila},
        {"pointer enters with a key", chave, entrar, Tela::busca},
        {"released outside, from the queue", em(Tela::fila), soltarFora, Tela::fila},
        {"released outside, from collapsed", chave, soltarFora, Tela::recolhido},
        {"released outside, from the name screen",
         [this](M& m) {
             m.temChave(true);
             perguntar(m);
         },
         soltarFora, Tela::recolhido},
        {"Escape while picking a default folder",
         [](M& m) {
             m.temChave(true);
             m.voltarDoPadrao(Tela::destino);
             m.escolhendoPadrao(true);
             m.tela(Tela::busca);
         },
         esc, Tela::destino},
        {"Escape on a name with another question waiting",
         [this](M& m) {
             m.temChave(true);
             perguntar(m, true);
         },
         esc, Tela::nome},
        {"Escape on the last name question",
         [this](M& m) {
             m.temChave(true);
             perguntar(m);
         },
         esc, Tela::recolhido},
        {"Escape on a destination with a paused item",
         [this](M& m) {
             m.temChave(true);
             m.itens({itemNoEstado(Estado::pausado)});
             perguntarDestino(m);
         },
         esc, Tela::fila},
        {"gear on the settings with an active item", em(Tela::ajustes, true, true), engrenagem,
         Tela::fila},
        {"gear on the settings with a key", em(Tela::ajustes), engrenagem, Tela::busca},
        {"gear on the settings without a key", em(Tela::ajustes, false), engrenagem,
         Tela::recolhido},
        {"the save screen without a key", [](M&) {}, [](M& m) { m.tela(Tela::salvar); },
         Tela::ajustes},
        {"the search without a key", [](M&) {}, [](M& m) { m.tela(Tela::busca); }, Tela::ajustes},
        {"the save screen with a key", chave, [](M& m) { m.tela(Tela::salvar); }, Tela::salvar},
    };
    for (const Tela de : {Tela::recolhido, Tela::salvar, Tela::nome, Tela::destino, Tela::fila,
                          Tela::feito, Tela::busca, Tela::ajustes}) {
        casos.push_back(
            {std::string("a drag begins on ") + nomeDa(de), em(de), arrastar, Tela::soltar});
        if (de != Tela::ajustes) {
            casos.push_back(
                {std::string("gear on ") + nomeDa(de), em(de), engrenagem, Tela::ajustes});
        }
    }
    for (const Tela de : {Tela::salvar, Tela::fila, Tela::feito, Tela::busca, Tela::ajustes}) {
        casos.push_back(
            {std::string("click outside on ") + nomeDa(de), em(de), fora, Tela::recolhido});
        casos.push_back(
            {std::string("automatic collapse on ") + nomeDa(de), em(de), sozinho, Tela::recolhido});
        casos.push_back({std::string("Escape on ") + nomeDa(de), em(de), esc, Tela::recolhido});
    }
    casos.push_back({"click outside on soltar", em(Tela::soltar), fora, Tela::recolhido});
    casos.push_back({"Escape on soltar", em(Tela::soltar), esc, Tela::recolhido});

    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        M m(geometria, ambiente());
        caso.preparar(m);
        caso.evento(m);
        EXPECT_EQ(nomeDa(m.tela()), std::string(nomeDa(caso.depois)));
    }
}

TEST_F(Telas, ObserversHearEveryAssignmentButOnlyAChangeRunsAnything) {
    modelo.temChave(true);
    std::vector<std::pair<Tela, Tela>> anunciadas;  // (stored, announced)
    QObject::connect(&modelo, &Modelo::telaVaiMudar,
                     [&](Tela nova) { anunciadas.emplace_back(modelo.tela(), nova); });
    QSignalSpy alterou(&modelo, &Modelo::alterouTela);
    QSignalSpy mudou(&modelo, &Modelo::mudou);
    QSignalSpy abrindo(&modelo, &Modelo::alterouAbrindo);

    modelo.tela(Tela::busca);
    EXPECT_EQ(modelo.buscasImediatas, 1);
    EXPECT_EQ(abrindo.count(), 1);
    const double abertura = modelo.aberturaEm();
    EXPECT_EQ(abertura, falso.agenda.agora());
    const int mudancas = static_cast<int>(mudou.count());

    falso.agenda.avancar(0.1);
    modelo.tela(Tela::busca);
    EXPECT_EQ(alterou.count(), 2);
    EXPECT_EQ(mudou.count(), mudancas + 1) << "only the screen's own notice";
    EXPECT_EQ(modelo.buscasImediatas, 1) << "no second search";
    EXPECT_EQ(modelo.aberturaEm(), abertura) << "no second opening";
    EXPECT_EQ(abrindo.count(), 1);
    EXPECT_EQ(anunciadas, (std::vector<std::pair<Tela, Tela>>{{Tela::recolhido, Tela::busca},
                                                              {Tela::busca, Tela::busca}}))
        << "announced before it is stored";
}

TEST_F(Telas, PeekAnnouncesEveryAssignmentAndOpensWhenItTurnsOn) {
    std::vector<std::pair<bool, bool>> anunciadas;
    QObject::connect(&modelo, &Modelo::espiandoVaiMudar,
                     [&](bool novo) { anunciadas.emplace_back(modelo.espiando(), novo); });
    QSignalSpy alterou(&modelo, &Modelo::alterouEspiando);

    modelo.espiando(false);
    EXPECT_EQ(alterou.count(), 1);
    EXPECT_FALSE(modelo.abrindo());

    modelo.espiando(true);
    EXPECT_TRUE(modelo.abrindo());
    EXPECT_EQ(modelo.aberturaEm(), falso.agenda.agora());
    EXPECT_EQ(pendentesEmMicros(falso.agenda), (std::vector<long long>{240000}));

    falso.agenda.avancar(0.1);
    modelo.espiando(true);
    EXPECT_EQ(modelo.aberturaEm(), 1000.0) << "already on: no opening";
    EXPECT_EQ(alterou.count(), 3);
    EXPECT_EQ(anunciadas,
              (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}, {true, true}}));

    modelo.temChave(true);
    modelo.tela(Tela::fila);
    EXPECT_FALSE(modelo.espiando()) << "an open screen ends the peek";
}

TEST_F(Telas, EachOpeningIsStampedAndEndsAfterItsOwnDelay) {
    modelo.temChave(true);
    modelo.tela(Tela::fila);
    EXPECT_TRUE(modelo.abrindo());
    EXPECT_EQ(modelo.aberturaEm(), 1000.0);

    falso.agenda.avancar(0.1);
    modelo.tela(Tela::recolhido);
    falso.agenda.avancar(0.1);
    modelo.tela(Tela::busca);
    EXPECT_DOUBLE_EQ(modelo.aberturaEm(), 1000.2);
    EXPECT_EQ(pendentesEmMicros(falso.agenda), (std::vector<long long>{240000}))
        << "the new opening replaced the old one's end";

    falso.agenda.avancar(0.2);
    EXPECT_TRUE(modelo.abrindo());
    falso.agenda.avancar(0.05);
    EXPECT_FALSE(modelo.abrindo());

    modelo.tela(Tela::ajustes);
    EXPECT_FALSE(modelo.abrindo()) << "moving between open screens is no opening";
    EXPECT_DOUBLE_EQ(modelo.aberturaEm(), 1000.2);
}

TEST_F(Telas, AScreenshotModelNeverAnimatesAnOpening) {
    modelo.retrato(true);
    modelo.temChave(true);
    modelo.tela(Tela::fila);
    modelo.espiando(true);
    EXPECT_FALSE(modelo.abrindo());
    EXPECT_TRUE(falso.agenda.pendentes().empty());
    EXPECT_EQ(modelo.aberturaEm(), -std::numeric_limits<double>::infinity());
}

TEST_F(Telas, EnteringTheSearchOrSettingsResetsTheirForms) {
    Ajustes::padrao().definirTexto("servidor", "https://guardado.test");
    modelo.erroBusca("falhou");
    modelo.servidorTexto("digitado");
    modelo.chaveTexto("fsk_x");
    modelo.erroAjustes("errado");

    modelo.tela(Tela::busca);
    EXPECT_EQ(modelo.tela(), Tela::ajustes);
    EXPECT_EQ(modelo.erroBusca(), std::nullopt);
    EXPECT_EQ(modelo.servidorTexto(), "https://guardado.test");
    EXPECT_EQ(modelo.chaveTexto(), "");
    EXPECT_EQ(modelo.erroAjustes(), std::nullopt);
    EXPECT_EQ(modelo.buscasImediatas, 0) << "no search without a key";

    modelo.temChave(true);
    modelo.erroBusca("de novo");
    modelo.tela(Tela::busca);
    EXPECT_EQ(modelo.erroBusca(), std::nullopt);
    EXPECT_EQ(modelo.buscasImediatas, 1);
}

TEST_F(Telas, LeavingTheQuestionsDropsThemUnlessAPickRuns) {
    modelo.temChave(true);
    perguntar(modelo, true);
    modelo.tela(Tela::ajustes);
    EXPECT_TRUE(modelo.pedidosDeNome().empty()) << "left for another screen";

    perguntar(modelo);
    modelo.escolherPastaParaSoltos();
    EXPECT_EQ(modelo.pedidosDeNome().size(), 1u) << "a pick keeps them";
    modelo.tela(Tela::ajustes);
    EXPECT_TRUE(modelo.pedidosDeNome().empty()) << "a pick left for another screen drops them";
    EXPECT_FALSE(modelo.escolhendoPadrao());

    modelo.tela(Tela::recolhido);
    perguntar(modelo);
    modelo.recolher();
    EXPECT_TRUE(modelo.pedidosDeNome().empty());
    EXPECT_EQ(modelo.tela(), Tela::recolhido);

    perguntar(modelo);
    modelo.escolherPastaParaSoltos();
    modelo.esc();
    EXPECT_EQ(modelo.tela(), Tela::nome) << "Escape ends the pick where it began";
    EXPECT_EQ(modelo.pedidosDeNome().size(), 1u);
}

// Left as written, an abandoned pick for loose files kept its flag, and the next pick of a
// default folder then stored nothing and went to an empty name screen.
TEST_F(Telas, AnAbandonedPickForLooseFilesLeavesNoTraceOnTheNextPick) {
    using M = FeskTestes::ModeloContado;
    const std::pair<const char*, std::function<void(M&)>> casos[]{
        {"Escape", [](M& m) { m.esc(); }},
        {"the gear", [](M& m) { m.alternarAjustes(); }},
        {"a click outside", [](M& m) { m.recolher(); }},
        {"another screen", [](M& m) { m.tela(Tela::feito); }},
    };
    for (const auto& [nome, abandonar] : casos) {
        SCOPED_TRACE(nome);
        M m(geometria, ambiente());
        m.temChave(true);
        perguntar(m);
        m.escolherPastaParaSoltos();
        abandonar(m);
        EXPECT_FALSE(m.escolhendoPadrao());
        EXPECT_FALSE(m.escolhendoParaSoltos());

        // The settings' own pick of the default folder.
        m.voltarDoPadrao(Tela::ajustes);
        m.escolhendoPadrao(true);
        m.busca("");
        m.tela(Tela::busca);
        m.definirPadrao(Backup{.id = "b1", .name = "Fotos"});
        EXPECT_EQ(m.pastaPadrao(), (Ajustes::PastaPadrao{"b1", "Fotos"}));
        EXPECT_EQ(m.tela(), Tela::ajustes);
    }
}

TEST_F(Telas, EscapeOnTheSearchEmptiesTheTextFirst) {
    modelo.temChave(true);
    modelo.tela(Tela::busca);
    modelo.busca("viagem");
    modelo.esc();
    EXPECT_EQ(modelo.busca(), "");
    EXPECT_EQ(modelo.tela(), Tela::busca);
    modelo.esc();
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
}

TEST_F(Telas, PointerEnteringSearchesOnlyWithAKeyAndNoText) {
    modelo.mouseNoNotch(true);
    EXPECT_EQ(modelo.buscasImediatas, 0);
    modelo.tela(Tela::recolhido);

    modelo.temChave(true);
    modelo.busca("x");
    modelo.mouseNoNotch(true);
    EXPECT_EQ(modelo.buscasImediatas, 1) << "only the search screen's own";
    modelo.recolher();
    modelo.busca("");
    modelo.mouseNoNotch(true);
    EXPECT_EQ(modelo.buscasImediatas, 3) << "the pointer's and the screen's";

    modelo.mouseNoNotch(true);
    EXPECT_EQ(modelo.buscasImediatas, 3) << "already open";
}

TEST_F(Telas, AutomaticCollapseWaitsThreeSecondsAndKeepsOpenForWhatHoldsIt) {
    const auto restauro = [] {
        Restauracao linha;
        linha.nome = "r";
        return linha;
    };
    struct Caso {
        const char* nome;
        std::function<void(Modelo&)> preparar;
        bool recolhe;
    };
    const std::vector<Caso> casos = {
        {"nothing holds it", [](Modelo&) {}, true},
        {"a search text", [](Modelo& m) { m.busca("a"); }, false},
        {"a default folder being picked", [](Modelo& m) { m.escolhendoPadrao(true); }, false},
        {"a restore running", [&](Modelo& m) { m.restauros({restauro()}); }, false},
        {"a chooser or menu open", [this](Modelo&) { falso.podeRecolher = false; }, false},
        {"a screen that does not close by itself", [](Modelo& m) { m.comecouArrastar(1); }, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        falso.podeRecolher = true;
        FeskTestes::ModeloContado m(geometria, ambiente());
        m.temChave(true);
        m.tela(Tela::fila);
        falso.agenda.avancar(1);
        caso.preparar(m);
        const Tela aberta = m.tela();
        m.mouseNoNotch(false);
        EXPECT_EQ(pendentesEmMicros(falso.agenda), (std::vector<long long>{3000000}));
        falso.agenda.avancar(2.99);
        EXPECT_EQ(m.tela(), aberta);
        falso.agenda.avancar(0.02);
        EXPECT_EQ(m.tela(), caso.recolhe ? Tela::recolhido : aberta);
        falso.podeRecolher = true;
        falso.agenda.avancar(10);
        EXPECT_EQ(m.tela(), caso.recolhe ? Tela::recolhido : aberta) << "nothing re-arms it";
    }
}

TEST_F(Telas, ReturningWithinThreeSecondsKeepsThePanelOpen) {
    modelo.temChave(true);
    modelo.tela(Tela::busca);
    modelo.mouseNoNotch(false);
    falso.agenda.avancar(2.9);
    modelo.mouseNoNotch(true);
    falso.agenda.avancar(5);
    EXPECT_EQ(modelo.tela(), Tela::busca);

    modelo.mouseNoNotch(false);
    falso.agenda.avancar(1);
    modelo.mouseNoNotch(false);
    falso.agenda.avancar(2.5);
    EXPECT_EQ(modelo.tela(), Tela::busca) << "a second leave starts the wait again";
    falso.agenda.avancar(0.6);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);

    modelo.mouseNoNotch(false);
    EXPECT_TRUE(falso.agenda.pendentes().empty()) << "collapsed: nothing to close";
}

// A panel the pointer opened in passing, with a search text left from before: it closes by
// itself as with an empty text, until the user does something in it.
TEST_F(Telas, APanelOpenedInPassingClosesWhateverTheSearchTextUntilTheUserUsesIt) {
    using M = FeskTestes::ModeloContado;
    struct Caso {
        const char* nome;
        std::function<void(M&)> abrir;
        bool recolhe;
    };
    const auto passar = [](M& m) { m.mouseNoNotch(true); };
    const std::vector<Caso> casos = {
        {"opened in passing", passar, true},
        {"opened in passing on the queue",
         [&](M& m) {
             m.itens({itemNoEstado(Estado::pausado)});
             passar(m);
         },
         true},
        {"used after it opened in passing",
         [&](M& m) {
             passar(m);
             m.mexeuNoPainel();
         },
         false},
        {"opened by a click", [](M& m) { m.clicarRecolhido(); }, false},
        {"closed, then opened by a click while the pointer stays",
         [&](M& m) {
             passar(m);
             m.recolher();
             m.clicarRecolhido();
         },
         false},
        {"opened in passing while a restore runs",
         [&](M& m) {
             m.restauros({Restauracao{}});
             passar(m);
         },
         false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        M m(geometria, ambiente());
        m.temChave(true);
        m.busca("Pr");
        caso.abrir(m);
        const Tela aberta = m.tela();
        ASSERT_NE(aberta, Tela::recolhido);
        m.mouseNoNotch(false);
        falso.agenda.avancar(2.99);
        EXPECT_EQ(m.tela(), aberta);
        falso.agenda.avancar(0.02);
        EXPECT_EQ(m.tela(), caso.recolhe ? Tela::recolhido : aberta);
        EXPECT_EQ(m.busca(), "Pr") << "the text stays for the next search";
    }
}

TEST_F(Telas, OnlyTheOpeningByThePointerIsInPassingAndItEndsWithThePanel) {
    modelo.temChave(true);
    QSignalSpy avisos(&modelo, &Modelo::alterouDePassagem);
    modelo.mouseNoNotch(true);
    EXPECT_TRUE(modelo.dePassagem());
    modelo.mouseNoNotch(true);
    modelo.tela(Tela::ajustes);
    EXPECT_TRUE(modelo.dePassagem()) << "the pointer and the screens change nothing";
    modelo.esc();
    EXPECT_FALSE(modelo.dePassagem()) << "closed";
    EXPECT_EQ(avisos.count(), 2);

    modelo.tela(Tela::busca);
    EXPECT_FALSE(modelo.dePassagem()) << "any other opening";
    modelo.mouseNoNotch(true);
    EXPECT_FALSE(modelo.dePassagem()) << "the pointer on a panel already open";
}

TEST_F(Telas, DragsShowTheDropScreenAndGoBackWhenNothingWasDropped) {
    modelo.temChave(true);
    modelo.tela(Tela::fila);
    modelo.comecouArrastar(3);
    EXPECT_EQ(modelo.tela(), Tela::soltar);
    EXPECT_EQ(modelo.arrastando(), 3);
    QSignalSpy telas(&modelo, &Modelo::alterouTela);
    modelo.comecouArrastar(5);
    EXPECT_EQ(modelo.arrastando(), 5);
    EXPECT_EQ(telas.count(), 0) << "a second notice only counts";

    modelo.terminouArrastar();
    EXPECT_EQ(pendentesEmMicros(falso.agenda), (std::vector<long long>{240000, 350000}))
        << "the opening's end and the return";
    falso.agenda.avancar(0.34);
    EXPECT_EQ(modelo.tela(), Tela::soltar);
    falso.agenda.avancar(0.02);
    EXPECT_EQ(modelo.tela(), Tela::fila);

    // A drop during the wait moved the screen on: the return changes nothing.
    fs::create_directories(casa.casa() / "Fotos");
    modelo.tela(Tela::recolhido);
    modelo.comecouArrastar(1);
    modelo.terminouArrastar();
    modelo.receber({urlDe(casa.casa() / "Fotos")});
    EXPECT_EQ(modelo.tela(), Tela::fila);
    modelo.tela(Tela::busca);
    falso.agenda.avancar(1);
    EXPECT_EQ(modelo.tela(), Tela::busca);

    const auto antes = falso.agenda.pendentes();
    modelo.terminouArrastar();
    EXPECT_EQ(falso.agenda.pendentes(), antes) << "no drag screen: nothing to undo";
}

TEST_F(Telas, ArrowKeysMoveTheSelectionWithinTheResults) {
    modelo.moverSelecao(1);
    EXPECT_EQ(modelo.selecionado(), std::nullopt) << "no results";
    modelo.resultados({Backup{.id = "a"}, Backup{.id = "b"}, Backup{.id = "c"}});
    struct Caso {
        std::optional<std::string> antes;
        int delta;
        std::string depois;
    };
    const Caso casos[]{
        {std::nullopt, 1, "a"}, {std::nullopt, -1, "a"}, {"sumiu", 1, "a"}, {"a", 1, "b"},
        {"b", 1, "c"},          {"c", 1, "c"},           {"a", -1, "a"},    {"c", -1, "b"},
    };
    for (const auto& caso : casos) {
        modelo.selecionado(caso.antes);
        modelo.moverSelecao(caso.delta);
        EXPECT_EQ(modelo.selecionado(), caso.depois)
            << caso.antes.value_or("none") << " " << caso.delta;
    }
}

}  // namespace
