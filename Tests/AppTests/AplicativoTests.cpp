// The built application as a process, under an X server and a D-Bus session of the test's own.
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "BarramentoPrivado.h"
#include "CasaTemporaria.h"
#include "ConferenciaDeRetratos.h"
#include "EntradaXTest.h"
#include "EsperarAte.h"
#include "FeskCore/DriveAPI.h"
#include "FeskNotch/Painel/FormaDoNotch.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "GerenteDeJanelas.h"
#include "JanelasDoX.h"
#include "PainelDoTeste.h"
#include "PastaTemporaria.h"
#include "ProcessoDeFundo.h"
#include "ProgramaXdnd.h"
#include "Retencao.h"
#include "ServicoLocal.h"
#include "TelaVirtual.h"

namespace fs = std::filesystem;
using namespace FeskNotch;
using FeskTestes::ate;

namespace {

// A compositing manager as the application sees one: the owner of the screen's selection
// _NET_WM_CM_S0, on a connection of its own. It goes with the connection, as when one ends.
class DonoDoCompositor {
public:
    explicit DonoDoCompositor(const std::string& display)
        : conexao_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_window_t raiz = xcb_setup_roots_iterator(xcb_get_setup(conexao_)).data->root;
        const xcb_window_t janela = xcb_generate_id(conexao_);
        xcb_create_window(conexao_, 0, janela, raiz, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(
            conexao_, janela, FeskTestes::Xdnd::atomo(conexao_, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        // A round trip: the selection is owned once the constructor returns.
        std::free(xcb_get_input_focus_reply(conexao_, xcb_get_input_focus(conexao_), nullptr));
    }
    ~DonoDoCompositor() { xcb_disconnect(conexao_); }
    DonoDoCompositor(const DonoDoCompositor&) = delete;
    DonoDoCompositor& operator=(const DonoDoCompositor&) = delete;

private:
    xcb_connection_t* conexao_;
};

// How far the window's bounding shape strays from the open panel drawn at `escala` device
// pixels a point: the outline (16 wider than the content; the window is 192 wider and 30 taller
// than that) with its open radius, and the two satellites' 44-point circles, 34 beyond half the
// outline and 10 below the top. A pixel within one of a drawn edge is not judged. Empty when it
// holds. `pelosPixels`: the pixels the window draws at least half opaque in place of its shape,
// as a compositing manager shows it (the fainter ones are the outline's soft edge).
std::string desvioDoPainelAberto(xcb_connection_t* c, xcb_window_t janela, int escala,
                                 bool pelosPixels = false) {
    const auto g = FeskTestes::geometria(c, janela);
    const QSize pixels(g.width, g.height);
    const double largura = static_cast<double>(g.width) / escala;
    const double contorno = largura - 192 + 16;
    const double altura = static_cast<double>(g.height) / escala - 30;
    QPainterPath desenho =
        FormaDoNotch{26, 8}.path(QRectF((largura - contorno) / 2, 0, contorno, altura));
    for (const double lado : {-1.0, 1.0}) {
        QPainterPath circulo;
        circulo.addEllipse(QPointF(largura / 2 + lado * (contorno / 2 + 34), 10 + 22), 22, 22);
        desenho.addPath(circulo);
    }
    QImage esperado(pixels, QImage::Format_Grayscale8);
    esperado.fill(0);
    {
        QPainter p(&esperado);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(escala, escala);
        p.fillPath(desenho, Qt::white);
    }
    QImage forma(pixels, QImage::Format_Grayscale8);
    forma.fill(0);
    if (pelosPixels) {
        auto* imagem = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, janela, 0, 0, g.width, g.height, ~0u),
            nullptr);
        // Four bytes a pixel, alpha last, on a window of depth 32.
        if (imagem && imagem->depth == 32 &&
            xcb_get_image_data_length(imagem) >= pixels.width() * pixels.height() * 4) {
            const std::uint8_t* p = xcb_get_image_data(imagem);
            for (int y = 0; y < pixels.height(); ++y) {
                for (int x = 0; x < pixels.width(); ++x)
                    forma.scanLine(y)[x] = p[(y * pixels.width() + x) * 4 + 3] >= 128 ? 255 : 0;
            }
        }
        std::free(imagem);
    } else {
        QPainter p(&forma);
        for (const auto& r : FeskTestes::forma(c, janela, XCB_SHAPE_SK_BOUNDING))
            p.fillRect(QRect(r.x, r.y, r.width, r.height), Qt::white);
    }
    // The least and the most of the drawing around a pixel.
    const auto vizinhanca = [&](int x, int y) {
        int menor = 255, maior = 0;
        for (int j = std::max(0, y - 1); j <= std::min(pixels.height() - 1, y + 1); ++j) {
            for (int i = std::max(0, x - 1); i <= std::min(pixels.width() - 1, x + 1); ++i) {
                const int v = esperado.constScanLine(j)[i];
                menor = std::min(menor, v);
                maior = std::max(maior, v);
            }
        }
        return std::pair{menor, maior};
    };
    int sobra = 0, falta = 0;
    QPoint primeiro;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const bool mostra = forma.constScanLine(y)[x] != 0;
            const auto [menor, maior] = vizinhanca(x, y);
            const bool erro = mostra ? maior == 0 : menor == 255;
            if (!erro) continue;
            if (sobra + falta == 0) primeiro = {x, y};
            ++(mostra ? sobra : falta);
        }
    }
    if (sobra + falta == 0) return {};
    return std::to_string(sobra) + " pixels shown outside the drawing and " +
           std::to_string(falta) + " hidden inside it, the first at " +
           std::to_string(primeiro.x()) + "," + std::to_string(primeiro.y()) + " of " +
           std::to_string(g.width) + "x" + std::to_string(g.height);
}

class Aplicativo : public testing::Test {
protected:
    explicit Aplicativo(const std::string& tamanhoDaTela = "1280x800x24") : tela(tamanhoDaTela) {
        Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:9");
        conexao = xcb_connect(tela.display().c_str(), nullptr);
        raiz = xcb_setup_roots_iterator(xcb_get_setup(conexao)).data->root;
    }
    ~Aplicativo() override { xcb_disconnect(conexao); }

    std::unique_ptr<FeskTestes::ProcessoDeFundo> abrir(
        std::vector<std::string> argumentos, const std::map<std::string, std::string>& mais = {}) {
        argumentos.insert(argumentos.begin(), FESK_APP);
        return rodar(argumentos, mais);
    }
    // The application with its standard error joined to the output the test reads; `antes`:
    // shell commands run first.
    std::unique_ptr<FeskTestes::ProcessoDeFundo> abrirComErros(
        std::vector<std::string> argumentos, const std::map<std::string, std::string>& mais = {},
        const std::string& antes = {}) {
        argumentos.insert(argumentos.begin(),
                          {"sh", "-c", antes + "exec \"$0\" \"$@\" 2>&1", FESK_APP});
        return rodar(argumentos, mais);
    }
    // `argumentos` with the test's environment, `mais` in place of what it names there.
    std::unique_ptr<FeskTestes::ProcessoDeFundo> rodar(
        const std::vector<std::string>& argumentos,
        const std::map<std::string, std::string>& mais) const {
        auto ambiente = this->ambiente();
        for (const auto& [nome, valor] : mais)
            ambiente[nome] = valor;
        return std::make_unique<FeskTestes::ProcessoDeFundo>(argumentos, ambiente);
    }
    std::map<std::string, std::string> ambiente() const {
        return {{"DISPLAY", tela.display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DBUS_SESSION_BUS_ADDRESS", barramento.endereco()},
                {"DBUS_SYSTEM_BUS_ADDRESS", barramento.endereco()}};
    }

    // The application's lowest mapped window that bypasses the window manager (its menus and
    // tooltips come above it), once there is one.
    std::optional<xcb_window_t> painel() {
        std::optional<xcb_window_t> achado;
        ate([&] {
            for (const xcb_window_t solta : FeskTestes::janelasSoltas(conexao, raiz)) {
                if (!achado && FeskTestes::classe(conexao, solta) == "fesk.notch") achado = solta;
            }
            return achado.has_value();
        });
        return achado;
    }

    // The panel's window once it is another than `antiga`: the panel gets a new window when the
    // compositing manager changes.
    std::optional<xcb_window_t> outroPainel(xcb_window_t antiga) {
        std::optional<xcb_window_t> achado;
        ate([&] {
            achado = painel();
            return achado && *achado != antiga;
        });
        if (achado == antiga) return std::nullopt;
        return achado;
    }

    xcb_rectangle_t geometria(xcb_window_t janela) {
        return FeskTestes::geometria(conexao, janela);
    }

    // Whether the window's input shape holds the point (root coordinates).
    bool recebeEm(xcb_window_t janela, int x, int y) {
        const auto g = geometria(janela);
        return FeskTestes::recebeEm(conexao, janela, x - g.x, y - g.y);
    }

    // Another application's window under the panel's place, mapped before it so it lies below:
    // never drawn (the desktop shows through it), it takes the presses that reach it.
    void janelaAbaixo(int largura, int altura) {
        const xcb_window_t abaixo = xcb_generate_id(conexao);
        const std::uint32_t mascara = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_create_window(conexao, 0, abaixo, raiz, 0, 0, static_cast<std::uint16_t>(largura),
                          static_cast<std::uint16_t>(altura), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mascara);
        xcb_map_window(conexao, abaixo);
        xcb_flush(conexao);
    }

    // Another application's window over the top of the screen, mapped now: one the window
    // manager would handle, or one that bypasses it, as a menu or a notification does.
    xcb_window_t janelaPorCima(xcb_rectangle_t onde, bool solta) {
        const xcb_window_t janela = xcb_generate_id(conexao);
        const std::uint32_t soltaDoGerente = solta ? 1 : 0;
        xcb_create_window(conexao, XCB_COPY_FROM_PARENT, janela, raiz, onde.x, onde.y, onde.width,
                          onde.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &soltaDoGerente);
        xcb_map_window(conexao, janela);
        xcb_flush(conexao);
        return janela;
    }

    // Whether a press reached the window below within 1.5 s.
    bool pressionou() { return recebeu(XCB_BUTTON_PRESS, 1500); }

    // Whether an event of `tipo` reached one of the test's windows within `ms`.
    bool recebeu(std::uint8_t tipo, int ms) {
        return ate(
            [&] {
                while (auto* e = xcb_poll_for_event(conexao)) {
                    const bool dele = (e->response_type & 0x7f) == tipo;
                    std::free(e);
                    if (dele) return true;
                }
                return false;
            },
            ms);
    }

    // One pixel of the window (window coordinates) as 0xAARRGGBB; 0 when it cannot be read.
    std::uint32_t pixel(xcb_window_t janela, int x, int y) {
        auto* imagem = xcb_get_image_reply(
            conexao,
            xcb_get_image(conexao, XCB_IMAGE_FORMAT_Z_PIXMAP, janela, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        std::uint32_t valor = 0;
        if (imagem && xcb_get_image_data_length(imagem) >= 4)
            std::memcpy(&valor, xcb_get_image_data(imagem), 4);
        std::free(imagem);
        return valor;
    }

    void clicar(int x, int y, int botao = 1) {
        entrada.mover(x, y);
        entrada.botao(botao, true);
        entrada.botao(botao, false);
    }

    static std::string lerArquivo(const fs::path& caminho) {
        std::ifstream arquivo(caminho, std::ios::binary);
        return {std::istreambuf_iterator<char>(arquivo), {}};
    }

    // Every line the program writes until its output ends.
    static std::string saidaInteira(FeskTestes::ProcessoDeFundo& processo) {
        std::string saida;
        for (std::string linha = processo.linha(120); !linha.empty(); linha = processo.linha(120))
            saida += linha + "\n";
        return saida;
    }

    // Every line the program writes within `segundos`.
    static std::string saidaPor(FeskTestes::ProcessoDeFundo& processo, double segundos) {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
        std::string saida;
        for (auto agora = std::chrono::steady_clock::now(); agora < fim && processo.vivo();
             agora = std::chrono::steady_clock::now()) {
            const std::string linha =
                processo.linha(std::chrono::duration<double>(fim - agora).count());
            if (!linha.empty()) saida += linha + "\n";
        }
        return saida;
    }

    FeskTestes::CasaTemporaria casa;
    FeskTestes::TelaVirtual tela;
    FeskTestes::EntradaXTest entrada{tela.display()};
    FeskTestes::BarramentoPrivado barramento;
    xcb_connection_t* conexao;
    xcb_window_t raiz;
};

TEST_F(Aplicativo, WithoutAKeyTheSettingsOpenAtTheTopAndTakeTheFocus) {
    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    // The open settings: far wider than a collapsed notch, hung centred from the top.
    ASSERT_TRUE(ate([&] { return geometria(*janela).width > 400; }));
    const auto g = geometria(*janela);
    EXPECT_EQ(g.y, 0);
    EXPECT_LE(std::abs(g.x + g.width / 2 - 640), 1);
    EXPECT_TRUE(ate([&] { return FeskTestes::temFoco(conexao, *janela); }))
        << "a screen with a text field takes the keyboard";
}

TEST_F(Aplicativo, APressBesideTheCollapsedOutlineGoesThroughAndTheOpenPanelTakesAll) {
    // Composited: the open panel's margin is its own, clear but there.
    const DonoDoCompositor compositor(tela.display());
    janelaAbaixo(1280, 400);
    Ajustes::chave("fsk_teste");

    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";
    const auto aberto = [&] { return geometria(*janela).width > 400; };

    // The bottom corner of the collapsed window lies outside the outline, which narrows below
    // its flaps: the press goes through. The pointer is on the notch's hot zone there, which
    // opens the panel.
    const auto recolhido = geometria(*janela);
    clicar(recolhido.x + 1, recolhido.y + recolhido.height - 2);
    EXPECT_TRUE(pressionou());
    ASSERT_TRUE(ate(aberto)) << "the pointer on the notch opens the panel";

    // The open panel takes every press in its window: inside the outline, below the strip
    // that covers the notch, nothing happens...
    const auto g = geometria(*janela);
    ASSERT_TRUE(ate([&] { return recebeEm(*janela, g.x + 5, g.y + g.height / 2); }))
        << "the open panel's input shape is the whole window";
    clicar(g.x + g.width / 2, g.y + 40);
    EXPECT_FALSE(pressionou());
    QThread::msleep(300);
    EXPECT_TRUE(aberto());

    // ...and beside the outline the background closes it.
    clicar(g.x + 5, g.y + g.height / 2);
    EXPECT_FALSE(pressionou());
    EXPECT_TRUE(ate([&] { return !aberto(); }));
}

// Without a compositing manager nothing blends the panel's clear pixels into the desktop: the
// window is cut to what it draws, at every device pixel ratio, and follows a manager that comes
// and goes while it runs.
class SemCompositor : public Aplicativo, public testing::WithParamInterface<int> {
protected:
    SemCompositor() : Aplicativo(GetParam() == 1 ? "1280x800x24" : "2560x1600x24") {}
};

TEST_P(SemCompositor, TheOpenPanelShowsOnlyItsOutlineAndSatellitesAndPressesBesideGoThrough) {
    const int escala = GetParam();
    // The desktop's own colour, told apart from the panel's black.
    const std::uint32_t fundo = 0x3366cc;
    xcb_change_window_attributes(conexao, raiz, XCB_CW_BACK_PIXEL, &fundo);
    xcb_clear_area(conexao, 0, raiz, 0, 0, 0, 0);
    janelaAbaixo(1280 * escala, 400 * escala);
    Ajustes::chave("fsk_teste");

    const auto app = abrir({}, {{"QT_SCALE_FACTOR", std::to_string(escala)}});
    auto janela = painel();
    ASSERT_TRUE(janela);
    const auto aberto = [&] { return geometria(*janela).width > 400 * escala; };
    ASSERT_TRUE(ate([&] { return !aberto(); })) << "collapsed";
    EXPECT_TRUE(ate([&] { return FeskTestes::recortada(conexao, *janela); }))
        << "the collapsed panel is cut to its outline too";

    // The pointer stays on the notch: the panel stays open.
    const auto recolhido = geometria(*janela);
    entrada.mover(recolhido.x + recolhido.width / 2, recolhido.y + recolhido.height / 2);
    ASSERT_TRUE(ate(aberto)) << "the pointer on the notch opens the panel";
    std::string desvio;
    const auto cortadaAoDesenho = [&] {
        return ate([&] {
            desvio = desvioDoPainelAberto(conexao, *janela, escala);
            return desvio.empty();
        });
    };
    EXPECT_TRUE(cortadaAoDesenho()) << desvio;
    const auto g = geometria(*janela);
    const QPoint margem(g.x + 5 * escala, g.y + g.height / 2);
    // What the screen shows at a point, as 0xRRGGBB.
    const auto naTela = [&](int x, int y) { return pixel(raiz, x, y) & 0xffffff; };
    // Read as the last frame's pixels come.
    EXPECT_TRUE(ate([&] { return naTela(margem.x(), margem.y()) == fundo; }))
        << "the desktop shows beside the outline";
    // The outline's left edge is 96 in; its content 20 further.
    EXPECT_TRUE(ate([&] { return naTela(g.x + 100 * escala, g.y + g.height / 2) == 0; }))
        << "the outline is black";

    {
        // A compositing manager that starts later blends the whole window (a new one)...
        const DonoDoCompositor compositor(tela.display());
        janela = outroPainel(*janela);
        ASSERT_TRUE(janela);
        EXPECT_TRUE(ate([&] { return !FeskTestes::recortada(conexao, *janela); }));
    }
    // ...and when it ends the window (another new one) is cut again.
    janela = outroPainel(*janela);
    ASSERT_TRUE(janela);
    EXPECT_TRUE(cortadaAoDesenho()) << desvio;

    // A press beside the outline reaches the window below and closes the panel, as a press on
    // any other application does: before the pointer's leaving would, 3 s later.
    clicar(margem.x(), margem.y());
    EXPECT_TRUE(pressionou());
    EXPECT_TRUE(ate([&] { return !aberto(); }, 2500));
}

INSTANTIATE_TEST_SUITE_P(Escalas, SemCompositor, testing::Values(1, 2));

TEST_F(Aplicativo, OnTheOffscreenPlatformTheScreenshotsComeOutAndAPlainLaunchRunsWithoutX) {
    for (const bool comDisplay : {true, false}) {
        SCOPED_TRACE(comDisplay ? "with DISPLAY" : "without DISPLAY");
        const std::map<std::string, std::string> offscreen{{"QT_QPA_PLATFORM", "offscreen"}};
        const std::string antes = comDisplay ? "" : "unset DISPLAY; ";

        const FeskTestes::PastaTemporaria pasta;
        const auto retratos =
            abrirComErros({"--retratos", pasta.caminho().string()}, offscreen, antes);
        const std::string saida = saidaInteira(*retratos);
        EXPECT_EQ(retratos->esperarFim(30), 0) << saida;
        ASSERT_EQ(FeskTestes::nomesEm(pasta.caminho()), FeskTestes::nomesDosRetratos());
        for (const auto& [nome, tamanho] : FeskTestes::retratosEsperados())
            FeskTestes::conferirRetrato(pasta / (nome + ".png"), tamanho, false);

        // A session's private runtime folder, without which the toolkit says it made one.
        const FeskTestes::PastaTemporaria sessao;
        auto simples = offscreen;
        simples["XDG_RUNTIME_DIR"] = sessao.caminho().string();
        const auto app = abrirComErros({}, simples, antes);
        // The first line, then long enough for the start-up's model changes and the panel's
        // placements after them.
        std::string escrito = app->linha(60) + "\n";
        escrito += saidaPor(*app, 3);
        EXPECT_EQ(escrito,
                  "fesk.notch: plataforma offscreen: sem a vigia do ponteiro e das arrastadas, sem "
                  "o atalho global e sem a forma da janela no X\n");
        EXPECT_TRUE(app->vivo()) << "started and still running";
    }
}

TEST_F(Aplicativo, ThePanelKeepsAboveOtherApplicationsWindowsButBelowTheirMenus) {
    Ajustes::chave("fsk_teste");
    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";
    const auto acima = [&](xcb_window_t uma, xcb_window_t outra) {
        return FeskTestes::acimaDe(conexao, raiz, uma, outra);
    };

    // A window, then a menu where the open panel will reach, beside the notch.
    const xcb_window_t outra = janelaPorCima({0, 0, 1280, 300}, false);
    const xcb_window_t menu = janelaPorCima({800, 10, 150, 150}, true);
    EXPECT_TRUE(ate([&] { return acima(*janela, outra); })) << "back above the other window";
    EXPECT_TRUE(acima(menu, *janela)) << "and still below the menu";

    // Opening changes the model many times: none of them raises the panel over the menu.
    entrada.mover(640, 2);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width > 400; })) << "opens";
    QThread::msleep(500);
    EXPECT_TRUE(acima(menu, *janela));
    EXPECT_TRUE(acima(*janela, outra));
}

TEST_F(Aplicativo, TheGearsRightClickOpensItsMenuAndNoPressOfItsOwnClosesThePanel) {
    Ajustes::chave("fsk_teste");
    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";
    const auto aberto = [&] { return geometria(*janela).width > 400; };
    const auto fechou = [&](int ms) { return ate([&] { return !aberto(); }, ms); };
    entrada.mover(640, 2);
    ASSERT_TRUE(ate(aberto)) << "the pointer on the notch opens the panel";

    // The gear's centre: 54 px in from the open window's right edge (the margin beside the
    // outline less its flap, the gap and half the button) and 32 px down.
    const auto g = geometria(*janela);
    const int x = g.x + g.width - 54;
    const int y = g.y + 32;
    // Its face beside the icon, opaque black once it has flown out of the notch.
    const auto opaca = [&] { return pixel(*janela, x - 15 - g.x, y - g.y) >> 24 == 0xff; };
    // Twice, apart: a frame of the opening may pass through that pixel. And shown there: a
    // window cut to its drawing takes no press where the flying gear has not reached yet.
    const auto mostrada = [&] {
        return FeskTestes::naForma(conexao, *janela, XCB_SHAPE_SK_BOUNDING, x - g.x, y - g.y);
    };
    ASSERT_TRUE(ate([&] { return opaca() && (QThread::msleep(200), opaca()) && mostrada(); }))
        << "the gear is drawn there";
    const auto menu = [&] {
        for (const xcb_window_t solta : FeskTestes::janelasSoltas(conexao, raiz)) {
            const auto m = geometria(solta);
            // Tooltips are lower than a menu of two entries.
            if (solta != *janela && m.height > 40 && std::abs(m.x - x) <= 2 &&
                std::abs(m.y - y) <= 2)
                return true;
        }
        return false;
    };
    clicar(x, y, 3);
    EXPECT_TRUE(ate(menu)) << "the menu opens at the pointer";
    // Past the wait after which a panel left by the pointer closes by itself: not while a
    // menu is open.
    EXPECT_FALSE(fechou(3500)) << "the press was the gear's";

    // The press that closes the menu is the menu's: the panel behind it stays open.
    clicar(g.x + 5, g.y + g.height / 2);
    EXPECT_TRUE(ate([&] { return !menu(); }));
    EXPECT_FALSE(fechou(1500));
}

TEST_F(Aplicativo, TheScreenshotsComeOutWithAndWithoutTheMarginAndNeedAFolder) {
    for (const bool limpos : {false, true}) {
        SCOPED_TRACE(limpos ? "limpos" : "with margin");
        const FeskTestes::PastaTemporaria pasta;
        std::vector<std::string> argumentos{"--retratos", pasta.caminho().string()};
        if (limpos) argumentos.push_back("--limpos");
        const auto retratos = abrirComErros(argumentos);
        const std::string saida = saidaInteira(*retratos);
        EXPECT_EQ(retratos->esperarFim(30), 0) << saida;
        EXPECT_EQ(FeskTestes::linhasDeRetrato(saida), FeskTestes::linhasDeRetratoEsperadas());
        ASSERT_EQ(FeskTestes::nomesEm(pasta.caminho()), FeskTestes::nomesDosRetratos());
        for (const auto& [nome, tamanho] : FeskTestes::retratosEsperados())
            FeskTestes::conferirRetrato(pasta / (nome + ".png"), tamanho, limpos);
    }

    const FeskTestes::PastaTemporaria pasta;
    const auto arquivo = pasta / "arquivo";
    std::ofstream(arquivo) << "x";
    const auto app = abrir({"--retratos", (arquivo / "retratos").string()});
    EXPECT_EQ(app->esperarFim(120), 1);
    EXPECT_EQ(FeskTestes::nomesEm(pasta.caminho()), std::set<std::string>{"arquivo"});
}

TEST_F(Aplicativo, ALaterLaunchHandsItsFolderAndKeyToTheRunningOne) {
    Ajustes::chave("fsk_primeira");
    const auto primeira = abrir({});
    ASSERT_TRUE(painel());

    const FeskTestes::PastaTemporaria pasta;
    fs::create_directories(pasta / "Fotos da viagem");
    std::ofstream(pasta / "Fotos da viagem" / "a.jpg") << "abc";
    auto ambiente = this->ambiente();
    FeskTestes::ProcessoDeFundo segunda(
        {"sh", "-c", "printf 'fsk_segunda\\n' | exec \"$0\" --chave - \"$1\"", FESK_APP,
         (pasta / "Fotos da viagem").string()},
        ambiente);
    EXPECT_EQ(segunda.esperarFim(20), 0);
    EXPECT_EQ(Ajustes::chave(), "fsk_segunda");
    EXPECT_TRUE(ate([&] {
        const auto fila = Ajustes::padrao().dados("fila");
        return fila && fila->find("Fotos da viagem") != std::string::npos;
    })) << "queued by the running application";
}

TEST_F(Aplicativo, ARetratosWithNothingAfterItIsANormalStartAndStaysTheOnlyOne) {
    Ajustes::chave("fsk_primeira");
    const auto primeira = abrir({"--retratos"});
    const auto janela = painel();
    ASSERT_TRUE(janela) << "no folder after it: the panel starts as usual";
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";

    const auto segunda = abrir({"--retratos"});
    EXPECT_EQ(segunda->esperarFim(20), 0) << "hands over to the running one and ends";
    EXPECT_TRUE(ate([&] { return geometria(*janela).width > 400; }))
        << "the running one opens, as when the application is opened again";
    EXPECT_TRUE(primeira->vivo());
}

TEST_F(Aplicativo, AnEmptyKeyFromTheStandardInputKeepsTheStoredOne) {
    Ajustes::chave("fsk_guardada");
    // Nothing on its standard input.
    const auto app = abrirComErros({"--chave", "-"}, {}, "exec </dev/null; ");
    const std::string aviso =
        "fesk.notch: nenhuma chave lida da entrada padrão; a chave guardada continua";
    std::string linha;
    do {
        linha = app->linha(30);
    } while (!linha.empty() && linha != aviso);
    EXPECT_EQ(linha, aviso);
    const auto janela = painel();
    ASSERT_TRUE(janela);
    EXPECT_TRUE(ate([&] { return geometria(*janela).width < 400; }))
        << "with a key the panel starts collapsed, not on the account settings";
    EXPECT_EQ(Ajustes::chave(), "fsk_guardada");
}

TEST_F(Aplicativo, AHostileServerOnTheCommandLineIsRefusedInOneEscapedLine) {
    const std::string recusa = "fesk.notch: endereço do servidor recusado";
    // The first line of the program's standard error that is the refusal, else empty.
    const auto linhaDeRecusa = [&](FeskTestes::ProcessoDeFundo& processo) {
        for (std::string linha = processo.linha(); !linha.empty(); linha = processo.linha()) {
            if (linha.starts_with(recusa)) return linha;
        }
        return std::string();
    };
    const std::string escapado = "(use https, ou http só nesta máquina, sem usuário e senha): ";

    const auto primeira = abrirComErros({"--servidor", "http://127.evil.example/\x1b]2;x\x07"});
    EXPECT_EQ(linhaDeRecusa(*primeira),
              recusa + " " + escapado + "http://127.evil.example/\\x1b]2;x\\x07");
    ASSERT_TRUE(painel());

    const auto segunda = abrirComErros({"--servidor", "https://user:senha@drive.exemplo/\x1b[2J"});
    EXPECT_EQ(linhaDeRecusa(*segunda),
              recusa + " " + escapado + "https://user:***@drive.exemplo/\\x1b[2J");
    EXPECT_EQ(segunda->esperarFim(20), 0) << "handed over to the running one";
    EXPECT_EQ(Ajustes::servidor(), "http://127.0.0.1:9");
}

TEST_F(Aplicativo, AKeyOnTheCommandLineLeavesTheProcessList) {
    const std::string chave = "fsk_nao_aparece_no_ps_7f3a";
    const auto app = abrir({"--chave", chave});
    ASSERT_TRUE(painel());
    EXPECT_EQ(Ajustes::chave(), chave);
    for (const auto& processo : fs::directory_iterator("/proc")) {
        const std::string linha = lerArquivo(processo.path() / "cmdline");
        EXPECT_EQ(linha.find(chave), std::string::npos) << processo.path();
    }
}

TEST_F(Aplicativo, ASignalWhileAVerificationIsOutEndsAtOnceAndTheFolderGoesOnAtTheNextStart) {
    FeskTestes::ServicoLocal servico;
    Ajustes::padrao().definirTexto("servidor", servico->base());
    Ajustes::chave("fsk_chave-de-teste");
    FeskTestes::PastaTemporaria local;
    const std::map<std::string, std::string> conteudo = {{"a.txt", "abc"}, {"b.txt", "defgh"}};
    for (const auto& [nome, bytes] : conteudo)
        local.escrever(fs::path("Cartas") / nome, bytes);

    auto retencao = std::make_optional<FeskTestes::Retencao>(*servico, "step:verify");
    {
        const auto app = abrir({(local / "Cartas").string()});
        ASSERT_TRUE(ate([&] { return retencao->segurados() == 1; }))
            << "no verification reached the service";
        app->sinalizar(SIGTERM);
        // The service would answer only after a minute.
        EXPECT_EQ(app->esperarFim(10), 0) << "the application waited for the verification";
        EXPECT_EQ(retencao->segurados(), 1) << "the answer came before the application ended";
    }
    EXPECT_NE(Ajustes::padrao().dados("fila").value_or("").find("Cartas"), std::string::npos)
        << "the quit did not leave the folder in the saved queue";
    retencao.reset();

    const auto app = abrir({});
    const auto api = servico.api();
    std::size_t prontos = 0;
    EXPECT_TRUE(ate([&] {
        prontos = 0;
        for (const auto& backup : api.backups("", true)) {
            if (backup.name != "Cartas") continue;
            for (const auto& guardado : api.inventario(backup.id, ""))
                prontos += guardado.status == "ready";
        }
        return prontos == conteudo.size();
    })) << "after the restart "
        << prontos << " of " << conteudo.size() << " files are on the service";
    EXPECT_TRUE(ate([] { return Ajustes::padrao().dados("fila") == "[]"; }))
        << "the saved queue did not end empty: "
        << Ajustes::padrao().dados("fila").value_or("(none)");
}

// Under a window manager the test starts (none, openbox, xfwm4), as on a desktop: the panel,
// which bypasses it, takes the keyboard itself and gives it back.
class SobGerente : public Aplicativo, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (!comGerente) return;
        if (!FeskTestes::GerenteDeJanelas::instalado(GetParam()))
            GTEST_SKIP() << GetParam() << " is not installed (scripts/instalar-dependencias)";
        gerente = std::make_unique<FeskTestes::GerenteDeJanelas>(
            tela.display(), std::vector<std::string>{GetParam()}, ambiente());
        ASSERT_TRUE(gerente->gerindo()) << GetParam() << " did not take the screen";
    }

    // Another application's window, the window manager's to frame, shown with the keyboard on
    // it. It hears its key presses.
    xcb_window_t outraComOTeclado() {
        const xcb_window_t janela = xcb_generate_id(conexao);
        const std::uint32_t valores[] = {0xffffff, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(conexao, XCB_COPY_FROM_PARENT, janela, raiz, 100, 300, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, valores);
        xcb_map_window(conexao, janela);
        xcb_flush(conexao);
        EXPECT_TRUE(ate([&] { return mostrada(janela); })) << "the other window did not show";
        darOTeclado(janela);
        return janela;
    }

    // The middle of a window on the screen, wherever the window manager placed it.
    xcb_point_t meioDe(xcb_window_t janela) {
        auto* r = xcb_translate_coordinates_reply(
            conexao, xcb_translate_coordinates(conexao, janela, raiz, 0, 0), nullptr);
        const auto g = geometria(janela);
        const xcb_point_t meio{static_cast<std::int16_t>((r ? r->dst_x : 0) + g.width / 2),
                               static_cast<std::int16_t>((r ? r->dst_y : 0) + g.height / 2)};
        std::free(r);
        return meio;
    }

    bool mostrada(xcb_window_t janela) {
        auto* a = xcb_get_window_attributes_reply(
            conexao, xcb_get_window_attributes(conexao, janela), nullptr);
        const bool sim = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return sim;
    }

    // As a click on it would (a window manager follows the focus it did not set itself).
    void darOTeclado(xcb_window_t janela) {
        xcb_set_input_focus(conexao, XCB_INPUT_FOCUS_POINTER_ROOT, janela, XCB_CURRENT_TIME);
        xcb_flush(conexao);
        EXPECT_TRUE(ate([&] { return comOTeclado(janela); })) << "the other window has no keyboard";
    }

    // Whether `janela` holds the keyboard, as the X server and the window manager, if any, say.
    bool comOTeclado(xcb_window_t janela) {
        return FeskTestes::temFoco(conexao, janela) &&
               (!comGerente || FeskTestes::janelaAtiva(conexao, raiz) == janela);
    }

    void teclas(std::initializer_list<xcb_keysym_t> simbolos) {
        for (const xcb_keysym_t simbolo : simbolos)
            entrada.tecla(simbolo, true);
        for (auto it = std::rbegin(simbolos); it != std::rend(simbolos); ++it)
            entrada.tecla(*it, false);
    }

    // Forgets the events the test's windows had so far (a round trip brings them all in).
    void esquecerEventos() {
        FeskTestes::foco(conexao);
        while (auto* e = xcb_poll_for_event(conexao))
            std::free(e);
    }

    // Super+Shift+Space, again while the application has not grabbed it yet (it registers the
    // shortcut after showing the panel): till then the other window hears the space.
    void atalho() {
        const xcb_keycode_t espaco = entrada.codigo(XK_space);
        ate([&] {
            esquecerEventos();
            teclas({XK_Super_L, XK_Shift_L, XK_space});
            FeskTestes::foco(conexao);
            bool ouvido = false;
            while (auto* e = xcb_poll_for_event(conexao)) {
                ouvido = ouvido || ((e->response_type & 0x7f) == XCB_KEY_PRESS &&
                                    reinterpret_cast<xcb_key_press_event_t*>(e)->detail == espaco);
                std::free(e);
            }
            return !ouvido;
        });
    }

    bool aberto() { return geometria(janela).width > 400; }

    // The panel holds the keyboard after `como`: a key typed stays out of the other window.
    void comOTecladoNoPainel(const std::string& como) {
        EXPECT_TRUE(ate([&] { return FeskTestes::temFoco(conexao, janela); }))
            << como << " left the keyboard on " << FeskTestes::foco(conexao);
        esquecerEventos();
        teclas({XK_k});
        EXPECT_FALSE(recebeu(XCB_KEY_PRESS, 1000)) << "the typing went to the other window";
    }

    // Escape twice (the first one empties the search): whether the panel closed; once closed,
    // the keyboard goes back to the other window.
    bool fechouComDoisEscapes() {
        teclas({XK_Escape});
        teclas({XK_Escape});
        if (!ate([&] { return !aberto(); })) return false;
        EXPECT_TRUE(ate([&] { return comOTeclado(outra); }))
            << "the keyboard went to " << FeskTestes::foco(conexao);
        return true;
    }

    // The other window with the keyboard, then the application, collapsed, and its search
    // opened by the shortcut, with the keyboard.
    void abrirABusca() {
        outra = outraComOTeclado();
        Ajustes::chave("fsk_teste");
        app = abrir({});
        const auto achado = painel();
        ASSERT_TRUE(achado);
        janela = *achado;
        ASSERT_TRUE(ate([&] { return !aberto(); })) << "collapsed";
        EXPECT_TRUE(comOTeclado(outra)) << "the collapsed panel left the keyboard alone";
        atalho();
        ASSERT_TRUE(ate([&] { return aberto() && FeskTestes::temFoco(conexao, janela); }))
            << "the shortcut opens the search with the keyboard on it";
    }

    const bool comGerente = GetParam() != "nenhum";
    std::unique_ptr<FeskTestes::GerenteDeJanelas> gerente;
    std::unique_ptr<FeskTestes::ProcessoDeFundo> app;
    xcb_window_t outra = XCB_WINDOW_NONE;
    xcb_window_t janela = XCB_WINDOW_NONE;
};

TEST_P(SobGerente, TheKeyboardGoesBackToTheWindowThatHadItWhenThePanelCloses) {
    ASSERT_NO_FATAL_FAILURE(abrirABusca());
    teclas({XK_Escape});
    EXPECT_TRUE(ate([&] { return !aberto(); })) << "Escape closes the empty search";
    EXPECT_TRUE(ate([&] { return comOTeclado(outra); }))
        << "the keyboard went to " << FeskTestes::foco(conexao);

    // The window that had it is gone by the time the panel closes (by the shortcut here: some
    // window managers move the keyboard to another window when one goes): the keyboard leaves
    // the panel all the same.
    atalho();
    ASSERT_TRUE(ate([&] { return aberto() && FeskTestes::temFoco(conexao, janela); }));
    xcb_destroy_window(conexao, outra);
    xcb_flush(conexao);
    atalho();
    EXPECT_TRUE(ate([&] { return !aberto(); }));
    EXPECT_TRUE(ate([&] { return FeskTestes::foco(conexao) != janela; }, 3000))
        << "the keyboard stayed on the closed panel";
    if (!comGerente) {
        EXPECT_EQ(FeskTestes::foco(conexao), xcb_window_t{XCB_INPUT_FOCUS_POINTER_ROOT})
            << "without a window manager the keyboard follows the pointer";
    }
}

TEST_P(SobGerente, APressInTheSearchFieldTakesTheKeyboardBackFromAnotherWindow) {
    ASSERT_NO_FATAL_FAILURE(abrirABusca());
    // Another window takes the keyboard, as the browser that "Gerar chave" opens does; the
    // panel stays open, and does not take it back by itself.
    darOTeclado(outra);
    QThread::msleep(500);
    EXPECT_TRUE(aberto());
    EXPECT_TRUE(comOTeclado(outra)) << "the panel took the keyboard back by itself";

    // The search field: in the bar under the tabs, left of the window's middle, once the panel
    // has come to its open outline (its contents move until then).
    const bool composto = FeskTestes::donoDaSelecao(conexao, "_NET_WM_CM_S0") != XCB_WINDOW_NONE;
    std::string desvio;
    ASSERT_TRUE(ate([&] {
        desvio = desvioDoPainelAberto(conexao, janela, 1, composto);
        return desvio.empty();
    })) << "the panel never came to its open outline: "
        << desvio;
    const auto g = geometria(janela);
    clicar(g.x + g.width / 2 - 60, g.y + 90);
    comOTecladoNoPainel("the press in the search field");

    // Closed, the panel gives the keyboard to the window that had it before the press.
    EXPECT_TRUE(fechouComDoisEscapes());
}

TEST_P(SobGerente, APassOverTheNotchLeavesTheKeyboardWhereItWasEvenWithAnOldSearchText) {
    ASSERT_NO_FATAL_FAILURE(abrirABusca());
    teclas({XK_p});
    teclas({XK_r});
    // A press in the other window closes the panel; the search text stays for next time.
    const xcb_point_t naOutra = meioDe(outra);
    clicar(naOutra.x, naOutra.y);
    ASSERT_TRUE(ate([&] { return !aberto(); }));
    ASSERT_TRUE(ate([&] { return comOTeclado(outra); }));

    // The pointer passes over the notch on its way: the panel opens on the search with its old
    // text and leaves the keyboard alone; what is typed once the pointer has left reaches the
    // other window, and the panel closes by itself.
    const auto recolhido = geometria(janela);
    const xcb_point_t noNotch{static_cast<std::int16_t>(recolhido.x + recolhido.width / 2), 2};
    entrada.mover(noNotch.x, noNotch.y);
    ASSERT_TRUE(ate([&] { return aberto(); })) << "the pointer on the notch opens the panel";
    QThread::msleep(500);
    EXPECT_TRUE(comOTeclado(outra)) << "the keyboard went to " << FeskTestes::foco(conexao);
    entrada.mover(naOutra.x, naOutra.y);
    esquecerEventos();
    teclas({XK_k});
    EXPECT_TRUE(recebeu(XCB_KEY_PRESS, 1500)) << "the typing did not reach the other window";
    EXPECT_TRUE(ate([&] { return !aberto(); }, 8000))
        << "a panel opened in passing stays open for its old search text";

    // Opened in passing again, the shortcut gives it the keyboard instead of closing it.
    entrada.mover(noNotch.x, noNotch.y);
    ASSERT_TRUE(ate([&] { return aberto(); }));
    atalho();
    comOTecladoNoPainel("the shortcut");
    EXPECT_TRUE(aberto());
    ASSERT_TRUE(fechouComDoisEscapes());

    // A click on the notch, with the pointer still on it, opens the panel with the keyboard. The
    // click waits for the collapsed notch to take presses: right after a shrink a loaded machine
    // can leave the open panel's input shape on the window for a moment.
    ASSERT_TRUE(ate([&] { return recebeEm(janela, noNotch.x, noNotch.y); }));
    clicar(noNotch.x, noNotch.y);
    EXPECT_TRUE(ate([&] { return aberto() && FeskTestes::temFoco(conexao, janela); }))
        << "the click left the keyboard on " << FeskTestes::foco(conexao);
    teclas({XK_Escape});
    EXPECT_TRUE(ate([&] { return !aberto(); }));
    EXPECT_TRUE(ate([&] { return comOTeclado(outra); }));
}

INSTANTIATE_TEST_SUITE_P(Gerentes, SobGerente, testing::Values("nenhum", "openbox", "xfwm4"));

// A window manager with a compositing manager taking over while the application runs (as when a
// session's autostart maps the panel before xfwm4 starts): the notch stays on the screen.
TEST_F(Aplicativo, ACompositingWindowManagerTakingOverLeavesTheNotchOnTheScreen) {
    for (const char* programa : {"openbox", "xfwm4"}) {
        if (!FeskTestes::GerenteDeJanelas::instalado(programa))
            GTEST_SKIP() << programa << " is not installed (scripts/instalar-dependencias)";
    }
    // The desktop's picture, which a compositing manager draws too, told apart from the black
    // notch.
    const std::uint32_t azul = 0x3366cc;
    const xcb_pixmap_t fundo = xcb_generate_id(conexao);
    xcb_create_pixmap(conexao, 24, fundo, raiz, 1280, 800);
    const xcb_gcontext_t pincel = xcb_generate_id(conexao);
    xcb_create_gc(conexao, pincel, fundo, XCB_GC_FOREGROUND, &azul);
    const xcb_rectangle_t tudo{0, 0, 1280, 800};
    xcb_poly_fill_rectangle(conexao, fundo, pincel, 1, &tudo);
    xcb_change_window_attributes(conexao, raiz, XCB_CW_BACK_PIXMAP, &fundo);
    xcb_clear_area(conexao, 0, raiz, 0, 0, 0, 0);
    xcb_change_property(conexao, XCB_PROP_MODE_REPLACE, raiz,
                        FeskTestes::atomoDe(conexao, "_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                        &fundo);
    xcb_flush(conexao);
    const auto naTela = [&](int x, int y) { return pixel(raiz, x, y) & 0xffffff; };

    const FeskTestes::GerenteDeJanelas openbox(tela.display(), {"openbox"}, ambiente());
    ASSERT_TRUE(openbox.gerindo());
    Ajustes::chave("fsk_teste");
    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";
    const auto g = geometria(*janela);
    const auto pintado = [&] {
        const std::uint32_t cor = naTela(g.x + g.width / 2, g.y + g.height / 2);
        return (cor >> 16 & 0xff) < 0x40 && (cor >> 8 & 0xff) < 0x40 && (cor & 0xff) < 0x40;
    };
    ASSERT_TRUE(ate(pintado)) << "the notch shows under openbox";

    const FeskTestes::GerenteDeJanelas xfwm4(tela.display(),
                                             {"xfwm4", "--replace", "--compositor=on"}, ambiente());
    ASSERT_TRUE(xfwm4.gerindo());
    ASSERT_TRUE(ate([&] {
        return FeskTestes::donoDaSelecao(conexao, "_NET_WM_CM_S0") != XCB_WINDOW_NONE;
    })) << "xfwm4 runs no compositing manager";
    // A window over the notch, shown and hidden once the compositing manager runs: what shows
    // there afterwards is what the manager draws.
    const xcb_window_t cobertura = xcb_generate_id(conexao);
    const std::uint32_t vermelha[] = {0xff0000, 1};
    xcb_create_window(conexao, XCB_COPY_FROM_PARENT, cobertura, raiz, 0, 0, 1280, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, vermelha);
    xcb_map_window(conexao, cobertura);
    xcb_flush(conexao);
    const auto coberto = [&] { return naTela(g.x + g.width / 2, g.y + g.height / 2) == 0xff0000; };
    ASSERT_TRUE(ate(coberto)) << "xfwm4 draws nothing";
    xcb_unmap_window(conexao, cobertura);
    xcb_flush(conexao);
    ASSERT_TRUE(ate([&] { return !coberto(); })) << "xfwm4 draws nothing";
    EXPECT_TRUE(ate(pintado, 5000)) << "the notch is gone from the screen";
}

// The search with the service out of reach (the fixture's server is a closed port): once the
// transport's retries end, the error's line shows under the bar and the spinner is gone. Where
// they are drawn comes from the same views built here: over a model showing the error, and over
// one still searching.
TEST_F(Aplicativo, WithTheServiceOutOfReachTheSearchShowsItsErrorOnceTheRetriesEnd) {
    Ajustes::chave("fsk_teste");
    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";
    // Pressed again while the application has not grabbed the shortcut yet.
    ASSERT_TRUE(ate([&] {
        for (const xcb_keysym_t tecla : {XK_Super_L, XK_Shift_L, XK_space})
            entrada.tecla(tecla, true);
        for (const xcb_keysym_t tecla : {XK_space, XK_Shift_L, XK_Super_L})
            entrada.tecla(tecla, false);
        return ate([&] { return geometria(*janela).width > 400; }, 1000);
    })) << "the shortcut opens the search";

    // Where, in a window of a size, the views draw the error's line and the spinner: the pixels
    // lit in one drawing and not in the other, over a model that shows the error and over one that
    // still searches; the spinner above, the text below.
    struct Lugares {
        std::vector<QPoint> texto, girador;
    };
    const auto claro = [](QRgb cor) { return qGray(cor) > 60; };
    const auto desenhado = [&](bool comErro, QSize tamanho) {
        FeskTestes::PainelDoTeste painel;
        painel.modelo.tela(Tela::busca);
        if (comErro) {
            painel.modelo.erroBusca(std::string("Sem conexão com o fesk.drive"));
        } else {
            painel.modelo.buscando(true);
        }
        return painel.vistas(tamanho)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    std::map<std::pair<int, int>, Lugares> porTamanho;
    const auto lugaresEm = [&](QSize tamanho) -> const Lugares& {
        auto [lugar, novo] = porTamanho.try_emplace({tamanho.width(), tamanho.height()});
        if (!novo) return lugar->second;
        const QImage comErro = desenhado(true, tamanho);
        const QImage buscando = desenhado(false, tamanho);
        int limite = -1;
        for (int y = 0; y < comErro.height(); ++y) {
            for (int x = 0; x < comErro.width(); ++x) {
                if (claro(buscando.pixel(x, y)) && !claro(comErro.pixel(x, y))) {
                    lugar->second.girador.emplace_back(x, y);
                    limite = std::max(limite, y);
                }
            }
        }
        for (int y = limite + 1; y < comErro.height(); ++y)
            for (int x = 0; x < comErro.width(); ++x)
                if (claro(comErro.pixel(x, y)) && !claro(buscando.pixel(x, y)))
                    lugar->second.texto.emplace_back(x, y);
        return lugar->second;
    };
    // The application's window as an image, at the size it has now.
    const auto naJanela = [&] {
        const auto g = geometria(*janela);
        auto* imagem = xcb_get_image_reply(conexao,
                                           xcb_get_image(conexao, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                         *janela, 0, 0, g.width, g.height, ~0u),
                                           nullptr);
        QImage copia;
        if (imagem && xcb_get_image_data_length(imagem) >= g.width * g.height * 4)
            copia = QImage(xcb_get_image_data(imagem), g.width, g.height, g.width * 4,
                           QImage::Format_RGB32)
                        .copy();
        std::free(imagem);
        return copia;
    };
    const auto acesos = [&](const QImage& imagem, const std::vector<QPoint>& pontos) {
        return std::count_if(pontos.begin(), pontos.end(),
                             [&](const QPoint& p) { return claro(imagem.pixel(p)); });
    };
    std::string visto = "no image of the window";
    // Four attempts 2, 4 and 6 s apart.
    EXPECT_TRUE(ate(
        [&] {
            const QImage imagem = naJanela();
            if (imagem.isNull()) return false;
            const auto& lugares = lugaresEm(imagem.size());
            const auto texto = acesos(imagem, lugares.texto);
            const auto girador = acesos(imagem, lugares.girador);
            visto = std::to_string(imagem.width()) + "x" + std::to_string(imagem.height()) +
                    ": lit " + std::to_string(texto) + " of the text's " +
                    std::to_string(lugares.texto.size()) + ", " + std::to_string(girador) +
                    " of the spinner's " + std::to_string(lugares.girador.size());
            return lugares.texto.size() > 50 && !lugares.girador.empty() &&
                   texto * 10 >= static_cast<long>(lugares.texto.size()) * 9 && girador == 0;
        },
        30000))
        << visto;
}

}  // namespace
