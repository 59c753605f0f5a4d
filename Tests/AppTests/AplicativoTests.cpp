// The built application as a process, under an X server and a D-Bus session of the test's own.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "BarramentoPrivado.h"
#include "CasaTemporaria.h"
#include "ConferenciaDeRetratos.h"
#include "EsperarAte.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "JanelasDoX.h"
#include "PastaTemporaria.h"
#include "ProcessoDeFundo.h"
#include "TelaVirtual.h"

namespace fs = std::filesystem;
using namespace FeskNotch;
using FeskTestes::ate;

namespace {

class Aplicativo : public testing::Test {
protected:
    Aplicativo() {
        Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:9");
        conexao = xcb_connect(tela.display().c_str(), nullptr);
        raiz = xcb_setup_roots_iterator(xcb_get_setup(conexao)).data->root;
    }
    ~Aplicativo() override { xcb_disconnect(conexao); }

    std::unique_ptr<FeskTestes::ProcessoDeFundo> abrir(std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.begin(), FESK_APP);
        return std::make_unique<FeskTestes::ProcessoDeFundo>(argumentos, ambiente());
    }
    std::map<std::string, std::string> ambiente() const {
        return {{"DISPLAY", tela.display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"DBUS_SESSION_BUS_ADDRESS", barramento.endereco()},
                {"DBUS_SYSTEM_BUS_ADDRESS", barramento.endereco()}};
    }

    // The mapped window that bypasses the window manager, once there is one.
    std::optional<xcb_window_t> painel() {
        std::optional<xcb_window_t> achado;
        ate([&] {
            const auto soltas = FeskTestes::janelasSoltas(conexao, raiz);
            if (!soltas.empty()) achado = soltas.back();
            return achado.has_value();
        });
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

    void clicar(int x, int y) {
        xcb_test_fake_input(conexao, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, raiz,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_test_fake_input(conexao, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conexao, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conexao);
    }

    static std::string lerArquivo(const fs::path& caminho) {
        std::ifstream arquivo(caminho, std::ios::binary);
        return {std::istreambuf_iterator<char>(arquivo), {}};
    }

    FeskTestes::CasaTemporaria casa;
    FeskTestes::TelaVirtual tela{"1280x800x24"};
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
    // Mapped before the application's panel, so it lies below it.
    const xcb_window_t abaixo = xcb_generate_id(conexao);
    const std::uint32_t mascara = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_create_window(conexao, XCB_COPY_FROM_PARENT, abaixo, raiz, 0, 0, 1280, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mascara);
    xcb_map_window(conexao, abaixo);
    xcb_flush(conexao);
    Ajustes::chave("fsk_teste");

    const auto app = abrir({});
    const auto janela = painel();
    ASSERT_TRUE(janela);
    ASSERT_TRUE(ate([&] { return geometria(*janela).width < 400; })) << "collapsed";
    const auto pressionou = [&] {
        return ate(
            [&] {
                while (auto* e = xcb_poll_for_event(conexao)) {
                    const bool press = (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
                    std::free(e);
                    if (press) return true;
                }
                return false;
            },
            1500);
    };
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

TEST_F(Aplicativo, TheScreenshotsComeOutWithAndWithoutTheMarginAndNeedAFolder) {
    for (const bool limpos : {false, true}) {
        SCOPED_TRACE(limpos ? "limpos" : "with margin");
        const FeskTestes::PastaTemporaria pasta;
        std::vector<std::string> argumentos{"sh",     "-c",         "exec \"$0\" \"$@\" 2>&1",
                                            FESK_APP, "--retratos", pasta.caminho().string()};
        if (limpos) argumentos.push_back("--limpos");
        FeskTestes::ProcessoDeFundo retratos(argumentos, ambiente());
        std::string saida;
        for (std::string linha = retratos.linha(120); !linha.empty(); linha = retratos.linha(120))
            saida += linha + "\n";
        EXPECT_EQ(retratos.esperarFim(30), 0) << saida;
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

TEST_F(Aplicativo, AHostileServerOnTheCommandLineIsRefusedInOneEscapedLine) {
    const std::string recusa = "fesk.notch: endereço do servidor recusado";
    // The first line of the program's standard error that is the refusal, else empty.
    const auto linhaDeRecusa = [&](FeskTestes::ProcessoDeFundo& processo) {
        for (std::string linha = processo.linha(); !linha.empty(); linha = processo.linha()) {
            if (linha.starts_with(recusa)) return linha;
        }
        return std::string();
    };
    const auto abrirComErros = [&](const std::string& servidor) {
        return std::make_unique<FeskTestes::ProcessoDeFundo>(
            std::vector<std::string>{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", FESK_APP, "--servidor",
                                     servidor},
            ambiente());
    };
    const std::string escapado = "(use https, ou http só nesta máquina, sem usuário e senha): ";

    const auto primeira = abrirComErros("http://127.evil.example/\x1b]2;x\x07");
    EXPECT_EQ(linhaDeRecusa(*primeira),
              recusa + " " + escapado + "http://127.evil.example/\\x1b]2;x\\x07");
    ASSERT_TRUE(painel());

    const auto segunda = abrirComErros("https://user:senha@drive.exemplo/\x1b[2J");
    EXPECT_EQ(linhaDeRecusa(*segunda),
              recusa + " " + escapado + "https://user:senha@drive.exemplo/\\x1b[2J");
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

}  // namespace
