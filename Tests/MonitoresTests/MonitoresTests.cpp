#include "FeskNotch/Painel/Monitores.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "DonoDoArrasto.h"
#include "EntradaXTest.h"
#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Plataforma/Linux/Atalho.h"
#include "FeskNotch/Plataforma/Linux/EntradasDoX11.h"
#include "ProcessarEventos.h"
#include "ProcessoDeFundo.h"

using namespace FeskNotch;
using namespace FeskTestes;

namespace {

// The real X11 watch over this run's own X server, a real model over fake ports, and one panel
// window on the screen's top centre.
class Vigias : public testing::Test {
protected:
    Vigias() {
        Animacao::ligadas(false);
        modelo.temChave(true);
        geometria.medir();
        painel.setGeometry(QRect(tela()->geometry().center().x() - 150, 0, 300, 120));
        painel.show();
        processarAte([&] { return painel.isVisible(); }, 5000);
        monitores.vigiarMouse();
        monitores.monitorar();
    }

    static QScreen* tela() { return QGuiApplication::primaryScreen(); }
    static double meio() { return tela()->geometry().width() / 2.0; }

    // Moves the pointer through XTest and lets the watch see it.
    void moverPara(int x, int y) {
        xtest.mover(x, y);
        processarAte([&] { return QCursor::pos() == QPoint(x, y); }, 5000);
        rodarEventosPor(30);
    }

    CasaTemporaria casa;
    AmbienteFalso falso;
    Geometria geometria;
    Modelo modelo{geometria, falso.ambiente()};
    QWidget painel;
    EntradasDoX11 entradas;
    Monitores monitores{modelo, entradas, [this] {
                            return std::vector<Monitores::Painel>{{&geometria, &painel}};
                        }};
    EntradaXTest xtest;
};

TEST_F(Vigias, ZonaQuenteIncluiAsBordasENadaAlem) {
    ASSERT_TRUE(entradas.valida());
    struct Caso {
        Tela tela;
        double dx, y;
        bool dentro;
    };
    // Collapsed: the zone is the content plus 8 on each side; open, plus 76 on each side.
    const QSizeF recolhido = modelo.tamanho(geometria, Tela::recolhido);
    const QSizeF busca = modelo.tamanho(geometria, Tela::busca);
    const double r = (recolhido.width() + 16) / 2, b = (busca.width() + 152) / 2;
    const Caso casos[] = {
        {Tela::recolhido, -r, 0, true},
        {Tela::recolhido, r, recolhido.height(), true},
        {Tela::recolhido, r + 1, 0, false},
        {Tela::recolhido, 0, recolhido.height() + 1, false},
        {Tela::busca, -b, busca.height(), true},
        {Tela::busca, b + 1, 5, false},
        // The panel's outer 20 points and the 30-point strip under its content.
        {Tela::busca, (busca.width() + 176) / 2 - 1, 5, false},
        {Tela::busca, 0, busca.height() + 15, false},
    };
    for (const Caso& caso : casos) {
        modelo.tela(caso.tela);
        monitores.conferirMouse(std::nullopt);
        monitores.conferirMouse(QPointF(meio() + caso.dx, caso.y));
        EXPECT_EQ(monitores.mouseDentro(), caso.dentro) << caso.dx << "," << caso.y;
    }
}

TEST_F(Vigias, PonteiroAoEntrarAbreEAoSairArmaORecolhimento) {
    moverPara(10, 400);
    EXPECT_FALSE(monitores.mouseDentro());
    moverPara(static_cast<int>(meio()), 5);
    EXPECT_TRUE(monitores.mouseDentro());
    EXPECT_FALSE(modelo.espiando()) << "nothing transfers";
    EXPECT_EQ(modelo.tela(), Tela::busca);

    // Moving inside calls nothing: a screen set meanwhile stays.
    modelo.tela(Tela::ajustes);
    moverPara(static_cast<int>(meio()) + 3, 6);
    EXPECT_EQ(modelo.tela(), Tela::ajustes);

    moverPara(10, 400);
    EXPECT_FALSE(monitores.mouseDentro());
    falso.agenda.avancar(2.9);
    EXPECT_EQ(modelo.tela(), Tela::ajustes);
    falso.agenda.avancar(0.1);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
}

TEST_F(Vigias, EntrarDuranteUmaTransferenciaEspiaAntesDeAbrir) {
    modelo.restauros({Restauracao{}});
    std::vector<std::pair<bool, Tela>> espiadas;
    QObject::connect(&modelo, &Modelo::alterouEspiando,
                     [&] { espiadas.emplace_back(modelo.espiando(), modelo.tela()); });
    monitores.conferirMouse(QPointF(meio(), 1));
    ASSERT_FALSE(espiadas.empty());
    EXPECT_EQ(espiadas.front(), std::make_pair(true, Tela::recolhido));
    EXPECT_NE(modelo.tela(), Tela::recolhido) << "then the notch opens";
}

TEST_F(Vigias, ArrastoDeArquivosAbreSoltarUmaVez) {
    moverPara(100, 500);
    xtest.botao(1, true);
    DonoDoArrasto texto("um texto qualquer\n");
    for (int i = 0; i < 4; ++i)
        moverPara(110 + i * 10, 500);
    processarAte([&] { return texto.pedidos > 0; }, 5000);
    rodarEventosPor(100);
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "no file URL on a text drag";

    DonoDoArrasto arquivos(
        "# comentário\r\nfile:///tmp/a\r\nfile://localhost/tmp/b\r\nhttps://x.test/c\r\n"
        "file://outra/tmp/d\r\nfile:///tmp/e\r\n");
    for (int i = 0; i < 6; ++i)
        moverPara(200 + i * 10, 500);
    processarAte([&] { return modelo.tela() == Tela::soltar; }, 5000);
    EXPECT_EQ(modelo.arrastando(), 3);
    EXPECT_EQ(arquivos.pedidos, 1) << "one read per drag, however many motions";

    xtest.botao(1, false);
    rodarEventosPor(200);
    EXPECT_EQ(modelo.tela(), Tela::soltar);
    falso.agenda.avancar(0.35);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
}

// Qt's source answers a read of its drag data only at the time of the last motion it handled.
TEST_F(Vigias, ArrastoDeUmProgramaQtAbreSoltar) {
    FeskTestes::ProcessoDeFundo fonte({FESK_FONTE_QT, "/tmp/a", "/tmp/b"});
    ASSERT_EQ(fonte.linha(10), "pronta");
    moverPara(100, 400);
    xtest.botao(1, true);
    for (int i = 1; i <= 8; ++i)
        moverPara(100 + i * 15, 400 - i * 10);
    processarAte([&] { return modelo.tela() == Tela::soltar; }, 5000);
    EXPECT_EQ(modelo.tela(), Tela::soltar);
    EXPECT_EQ(modelo.arrastando(), 2);
    xtest.botao(1, false);
}

TEST_F(Vigias, DonoCaladoNaoTravaEOProximoArrastoFunciona) {
    moverPara(100, 500);
    xtest.botao(1, true);
    DonoDoArrasto calado("", true);
    moverPara(120, 500);
    processarAte([&] { return calado.pedidos > 0; }, 5000);
    moverPara(130, 500);
    rodarEventosPor(2100);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);

    // A list sent in parts, the next drag after the silent one.
    QByteArray lista;
    for (int i = 0; i < 500; ++i)
        lista += "file:///tmp/arquivo-" + QByteArray::number(i) + "\r\n";
    DonoDoArrasto emPartes(lista, false, 1000);
    moverPara(140, 500);
    processarAte([&] { return modelo.tela() == Tela::soltar; }, 5000);
    EXPECT_EQ(modelo.arrastando(), 500);
    xtest.botao(1, false);
}

TEST_F(Vigias, CliqueEmOutroAplicativo) {
    struct Caso {
        Tela tela;
        QPoint onde;
        Tela depois;
    };
    const QPoint noPainel(static_cast<int>(meio()), 60);
    const Caso casos[] = {
        {Tela::busca, {50, 600}, Tela::recolhido},
        {Tela::soltar, {50, 600}, Tela::soltar},
        {Tela::busca, noPainel, Tela::busca},
    };
    for (const Caso& caso : casos) {
        modelo.tela(caso.tela);
        moverPara(caso.onde.x(), caso.onde.y());
        for (int botao : {3, 1}) {
            xtest.botao(botao, true);
            xtest.botao(botao, false);
        }
        rodarEventosPor(100);
        EXPECT_EQ(modelo.tela(), caso.depois) << caso.onde.x() << "," << caso.onde.y();
    }
}

// The raw copy of a press our window took may come after the window acted on it: a click that
// opened the notch has grown its window by then, and the press may lie outside the shape that
// takes presses until that shape follows. It is ours all the same, and closes nothing.
TEST_F(Vigias, UmCliqueQueNossaJanelaTomouNaoFechaOPainelQueAbriu) {
    const std::uint32_t instante = 4242;
    const QPoint noPainel(static_cast<int>(meio()), 5);
    QMouseEvent pressao(QEvent::MouseButtonPress, painel.mapFromGlobal(noPainel), noPainel,
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    pressao.setTimestamp(instante);
    QApplication::sendEvent(&painel, &pressao);
    modelo.clicarRecolhido();
    const QPointF foraDaForma(50, 600);
    emit entradas.apertou(1, foraDaForma, instante);
    EXPECT_EQ(modelo.tela(), Tela::busca);
    emit entradas.apertou(1, foraDaForma, instante + 1);
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "another application's press";
}

TEST_F(Vigias, TeclasDoPainel) {
    modelo.tela(Tela::busca);
    modelo.resultados(
        {{.id = "b1", .name = "Um"}, {.id = "b2", .name = "Dois"}, {.id = "b3", .name = "Três"}});
    modelo.selecionado("b1");
    QTest::keyClick(&painel, Qt::Key_Down);
    EXPECT_EQ(modelo.selecionado(), "b2");
    QTest::keyClick(&painel, Qt::Key_Up);
    EXPECT_EQ(modelo.selecionado(), "b1");

    // Other windows of ours keep their keys.
    QWidget dialogo;
    QTest::keyClick(&dialogo, Qt::Key_Down);
    EXPECT_EQ(modelo.selecionado(), "b1");

    modelo.tela(Tela::ajustes);
    QTest::keyClick(&painel, Qt::Key_Down);
    EXPECT_EQ(modelo.selecionado(), "b1");
    modelo.tela(Tela::busca);
    QTest::keyClick(&painel, Qt::Key_Escape);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
}

TEST_F(Vigias, OQueOUsuarioFazNoPainelAbertoDePassagemOTornaDele) {
    QWidget outraJanela;
    struct Caso {
        const char* nome;
        std::function<void()> ato;
        bool dePassagem;
    };
    const Caso casos[] = {
        {"a key in another window of ours", [&] { QTest::keyClick(&outraJanela, Qt::Key_A); },
         true},
        {"a press in the panel",
         [&] {
             moverPara(static_cast<int>(meio()), 60);
             xtest.botao(1, true);
             xtest.botao(1, false);
             processarAte([&] { return !modelo.dePassagem(); });
         },
         false},
        {"a key in the panel", [&] { QTest::keyClick(&painel, Qt::Key_A); }, false},
        {"the shortcut", [&] { monitores.abrirBusca(); }, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.recolher();
        // Out, and seen out, before coming back: one batch of motion would tell only where the
        // pointer ended.
        moverPara(10, 400);
        processarAte([&] { return !monitores.mouseDentro(); });
        moverPara(static_cast<int>(meio()), 5);
        processarAte([&] { return modelo.tela() == Tela::busca; });
        ASSERT_TRUE(modelo.dePassagem());
        caso.ato();
        EXPECT_EQ(modelo.dePassagem(), caso.dePassagem);
        EXPECT_EQ(modelo.tela(), Tela::busca) << "the shortcut takes a search shown in passing";
    }
    monitores.abrirBusca();
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "and closes one that is the user's";
}

TEST_F(Vigias, AtalhoAlternaABusca) {
    Atalho::registrar([this] { monitores.abrirBusca(); });
    rodarEventosPor(50);
    const auto atalho = [&](int repeticoes) {
        xtest.tecla(XK_Super_L, true);
        xtest.tecla(XK_Shift_L, true);
        for (int i = 0; i < repeticoes; ++i)
            xtest.tecla(XK_space, true);
        xtest.tecla(XK_space, false);
        xtest.tecla(XK_Shift_L, false);
        xtest.tecla(XK_Super_L, false);
    };
    atalho(1);
    processarAte([&] { return modelo.tela() == Tela::busca; }, 5000);
    atalho(1);
    processarAte([&] { return modelo.tela() == Tela::recolhido; }, 5000);

    xtest.tecla(XK_Num_Lock, true);
    xtest.tecla(XK_Num_Lock, false);
    atalho(1);
    processarAte([&] { return modelo.tela() == Tela::busca; }, 5000);

    // Held through auto-repeat: one toggle.
    atalho(4);
    processarAte([&] { return modelo.tela() == Tela::recolhido; }, 5000);
    rodarEventosPor(100);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
}

}  // namespace
