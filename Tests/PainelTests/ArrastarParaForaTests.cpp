// Dragging a backup row out, on an X server of the test's own with the pointer moved through
// XTest: clicks and the drag distance, the direct-save answers to a drop target in another
// process, and the restore into the folder that target named.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "AmbienteFalso.h"
#include "BytesAleatorios.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/ArrastarParaFora.h"
#include "FeskNotch/Painel/Raiz.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Registro.h"
#include "PastaTemporaria.h"
#include "PonteiroXTest.h"
#include "ProcessarEventos.h"
#include "ProcessoDeFundo.h"
#include "Roteiro.h"
#include "ServicoLocal.h"

using namespace FeskNotch;
using FeskTestes::Passo;
using FeskTestes::processarAte;
using FeskTestes::seguirRoteiro;
namespace fs = std::filesystem;
using Linhas = std::vector<std::string>;

namespace {

std::vector<fs::path> dentroDe(const fs::path& pasta) {
    std::vector<fs::path> nomes;
    for (const auto& entrada : fs::directory_iterator(pasta))
        nomes.push_back(entrada.path().filename());
    return nomes;
}

// The events a widget received, by type.
class Eventos : public QObject {
public:
    explicit Eventos(QObject& alvo) { alvo.installEventFilter(this); }
    int operator[](QEvent::Type tipo) const {
        const auto achado = vistos_.find(tipo);
        return achado == vistos_.end() ? 0 : achado->second;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        ++vistos_[e->type()];
        return false;
    }

private:
    std::map<QEvent::Type, int> vistos_;
};

// A signed-in model over fesk-drive-local holding one backup of a few files (one of them in
// several parts), and a window with one row view wired to it as the search rows wire it.
class ArrastarParaFora : public testing::Test {
protected:
    static constexpr const char* chave = "fsk_chave-de-teste";

    ArrastarParaFora() {
        praia.name = "Praia/2023: julho";
        praia.id = servico->criarPasta(praia.name);
        for (const auto& [caminho, conteudo] : conteudos)
            servico->guardar(
                praia.id, caminho, conteudo,
                caminho == "fotos/b.jpg" ? std::optional<std::int64_t>(16 * 1024) : std::nullopt);
        praia.files = static_cast<std::int64_t>(conteudos.size());
        modelo.temChave(true);
        modelo.resultados({praia});
        modelo.tela(Tela::busca);

        janela.setGeometry(40, 40, 300, 100);
        vista = linha().criarVista(&janela);
        vista->setGeometry(20, 20, 200, 40);
        janela.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&janela));
    }

    bool entrar() {
        Ajustes::padrao().definirTexto("servidor", servico->base());
        Ajustes::chave(std::string(chave));
        return true;
    }

    static DriveLocal::Configuracao configuracao() {
        DriveLocal::Configuracao c;
        c.chaves = {chave};
        return c;
    }

    ArrastavelParaOFinder linha() {
        return {praia,
                [this] {
                    chamadas.push_back("aoClicar");
                    modelo.selecionado(praia.id);
                },
                [this] {
                    chamadas.push_back("aoClicarDuas");
                    modelo.selecionado(praia.id);
                    modelo.baixarSelecionado();
                },
                [this](const fs::path& pasta) {
                    chamadas.push_back("aoSoltar");
                    modelo.restaurar(praia, pasta);
                },
                [this](const fs::filesystem_error& erro) {
                    chamadas.push_back("aoFalhar");
                    modelo.pastaNaoCriada(praia, erro);
                },
                [this] {
                    chamadas.push_back("aoTerminar");
                    modelo.recolher();
                }};
    }

    QPoint meio() const { return vista->mapToGlobal(QPoint(100, 20)); }

    // A press whose time lies apart from the earlier ones, so it is no double click.
    void apertarSozinho() {
        ponteiro.apertar(
            static_cast<unsigned>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 50);
    }

    // Presses on the row and moves past the drag distance; once the drag runs, moves to `ate`.
    std::vector<Passo> arrastarAte(std::function<QPoint()> ate) {
        return {{{},
                 [this] {
                     ponteiro.mover(meio().x(), meio().y());
                     apertarSozinho();
                     ponteiro.mover(meio().x() + 8, meio().y() + 8);
                 }},
                {[this] { return vista->arrastou(); },
                 [this, ate] { ponteiro.mover(ate().x(), ate().y()); }}};
    }

    void socorro() { ponteiro.soltar(); }

    // Drags the row onto a direct-save drop target in another process that writes `uri` back
    // and drops it there; the target's lines. `entre` runs once the target has taken the drag,
    // before the drop.
    Linhas soltarNoAlvo(const std::string& uri, std::vector<Passo> entre = {}) {
        FeskTestes::ProcessoDeFundo alvo({FESK_ALVO_XDS, uri});
        std::istringstream pronto(alvo.linha(10));
        std::string palavra;
        int x = 0, y = 0;
        pronto >> palavra >> x >> y;
        EXPECT_EQ(palavra, "pronto");
        const QPoint centro(x, y);
        Linhas linhas;
        auto passos = arrastarAte([centro] { return centro; });
        passos.push_back({[&] {
                              const std::string l = alvo.linha(0.02);
                              if (!l.empty()) linhas.push_back(l);
                              return l == "aceito" || l == "recusado";
                          },
                          {}});
        for (auto& passo : entre)
            passos.push_back(std::move(passo));
        passos.push_back({{}, [this] { ponteiro.soltar(); }});
        seguirRoteiro(std::move(passos), [this] { socorro(); });
        // The target's question and our answer go through this event loop.
        processarAte([&] { return !alvo.vivo(); }, 20000);
        for (std::string l; !(l = alvo.linha(1)).empty();)
            linhas.push_back(l);
        // What the answer queued.
        QCoreApplication::processEvents();
        return linhas;
    }

    const std::map<std::string, std::string> conteudos = {
        {"a.txt", "alfa"},
        {"fotos/b.jpg", FeskTestes::bytesAleatorios(40 * 1024)},
        {"fotos/2023/c.txt", "charlie"}};

    FeskTestes::CasaTemporaria casa;
    FeskTestes::ServicoLocal servico{configuracao()};
    // Signed in before the model reads the stored key.
    bool entrou = entrar();
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    Modelo modelo{geometria, falso.ambiente()};
    FeskCore::DriveAPI::Backup praia;
    Linhas chamadas;
    FeskTestes::PonteiroXTest ponteiro;
    FeskTestes::PastaTemporaria destino;
    QWidget janela;
    VistaArrastavel* vista = nullptr;
};

TEST_F(ArrastarParaFora, ADropOnAnotherProgramsFolderRestoresTheBackupInANewFolderThere) {
    const std::string uri = "file://" + destino.caminho().string() + "/{nome}";
    const char* pastas[] = {"Praia-2023- julho", "Praia-2023- julho 2"};
    for (std::size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(pastas[n]);
        modelo.tela(Tela::busca);
        chamadas.clear();

        EXPECT_EQ(soltarNoAlvo(uri), (Linhas{"aceito", "nome Praia-2023- julho", "resposta S"}));
        // The end of the drag and the folder's making come in an order of the X server's.
        std::sort(chamadas.begin(), chamadas.end());
        EXPECT_EQ(chamadas, (Linhas{"aoClicar", "aoSoltar", "aoTerminar"}));
        EXPECT_EQ(modelo.tela(), Tela::recolhido);
        ASSERT_EQ(modelo.restauros().size(), n + 1);
        EXPECT_EQ(modelo.restauros()[n].destino, destino / pastas[n]);

        processarAte([&] { return modelo.restauros()[n].terminou; });
        EXPECT_FALSE(modelo.restauros()[n].falha);
        for (const auto& [caminho, conteudo] : conteudos)
            EXPECT_EQ(FeskTestes::lerArquivo(destino / pastas[n] / caminho), conteudo) << caminho;
    }
}

// A change of the search results while a row is dragged makes the rows anew, and the view
// being dragged goes with its row. The drag still ends at the drop: the folder is made there,
// the backup restored into it and the panel collapsed.
TEST_F(ArrastarParaFora, ARowMadeAnewWhileDraggedIsStillRestoredWhereItIsDropped) {
    const QPointer<VistaArrastavel> arrastada(vista);
    const auto depoisDeIr = [&] {
        const QPoint p = QCursor::pos();
        ponteiro.mover(p.x() + 1, p.y());
    };
    const Linhas linhas = soltarNoAlvo(
        "file://" + destino.caminho().string() + "/{nome}",
        {{{}, [&] { arrastada->deleteLater(); }}, {[&] { return !arrastada; }, depoisDeIr}});
    EXPECT_EQ(linhas, (Linhas{"aceito", "nome Praia-2023- julho", "resposta S"}));
    std::sort(chamadas.begin(), chamadas.end());
    EXPECT_EQ(chamadas, (Linhas{"aoClicar", "aoSoltar", "aoTerminar"}));
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
    ASSERT_EQ(modelo.restauros().size(), 1u);
    EXPECT_EQ(modelo.restauros()[0].destino, destino / "Praia-2023- julho");
    processarAte([&] { return modelo.restauros()[0].terminou; });
    for (const auto& [caminho, conteudo] : conteudos)
        EXPECT_EQ(FeskTestes::lerArquivo(destino / "Praia-2023- julho" / caminho), conteudo)
            << caminho;
}

TEST_F(ArrastarParaFora, AURIThatNamesNoUsablePlaceIsAnsweredEAndMakesNothing) {
    const std::string d = destino.caminho().string();
    const std::pair<const char*, std::string> casos[] = {
        {"not a file URI", "http://localhost" + d + "/{nome}"},
        {"another machine", "file://outra-maquina.example" + d + "/{nome}"},
        {"no last name", "file://" + d + "/"},
        {"the parent", "file://" + d + "/.."},
    };
    for (const auto& [nome, uri] : casos) {
        SCOPED_TRACE(nome);
        const Linhas linhas = soltarNoAlvo(uri);
        ASSERT_FALSE(linhas.empty());
        EXPECT_EQ(linhas.back(), "resposta E");
    }
    EXPECT_TRUE(dentroDe(destino.caminho()).empty());
    EXPECT_FALSE(fs::exists("/sys/Praia-2023- julho"));
    EXPECT_TRUE(modelo.restauros().empty());
    EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "aoSoltar"), 0);
    EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "aoFalhar"), 0);
}

TEST_F(ArrastarParaFora, AFolderTheSystemWillNotMakeIsAnsweredEAndSaysWhy) {
    const Linhas linhas = soltarNoAlvo("file:///sys/{nome}");
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back(), "resposta E");
    EXPECT_FALSE(fs::exists("/sys/Praia-2023- julho"));
    processarAte([&] { return modelo.aviso().has_value(); });
    EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "aoFalhar"), 1);
    EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "aoSoltar"), 0);
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
    EXPECT_EQ(modelo.aviso(), "Não deu para restaurar");
    EXPECT_TRUE(modelo.avisoDeFalha());
    ASSERT_EQ(modelo.restauros().size(), 1u);
    EXPECT_TRUE(modelo.restauros()[0].terminou);
    EXPECT_EQ(modelo.restauros()[0].falha, "sem permissão para criar a pasta");
    Registro::esperar();
    const auto log = Disco::ler(Registro::arquivo()).value_or("");
    EXPECT_NE(log.find("] restauro falhou: sem permissão para criar a pasta (/sys/Praia-2023- "
                       "julho: "),
              std::string::npos)
        << log;
}

TEST_F(ArrastarParaFora, OnlyAMoveOfMoreThanFourPointsFromThePressStartsADrag) {
    const std::pair<QPoint, bool> casos[] = {{{4, 0}, false}, {{3, 3}, true}};
    for (const auto& [passo, arrasta] : casos) {
        SCOPED_TRACE(arrasta ? "(3, 3)" : "(4, 0)");
        Eventos eventos(*vista);
        seguirRoteiro(
            {{{},
              [&] {
                  ponteiro.mover(meio().x(), meio().y());
                  apertarSozinho();
                  ponteiro.mover(meio().x() + passo.x(), meio().y() + passo.y());
              }},
             {[&] { return eventos[QEvent::MouseMove] > 0; }, [&] { socorro(); }},
             // A drag ends inside the move that started it; Qt hands its release
             // on to the window only.
             {[&] { return vista->arrastou() || eventos[QEvent::MouseButtonRelease] > 0; }, {}}},
            [&] { socorro(); });
        EXPECT_EQ(vista->arrastou(), arrasta);
        EXPECT_EQ(vista->inicio(), QPointF(100, 20));
    }
    EXPECT_EQ(chamadas, (Linhas{"aoClicar", "aoClicar"})) << "a drag nobody took ends nothing";
}

TEST_F(ArrastarParaFora, TheSecondPressOfADoubleClickRunsOnlyItsActionAndTheThirdClicksAgain) {
    Eventos eventos(*vista);
    seguirRoteiro({{{},
                    [&] {
                        ponteiro.mover(meio().x(), meio().y());
                        apertarSozinho();
                        ponteiro.soltar();
                        ponteiro.apertar();
                        ponteiro.soltar();
                        ponteiro.apertar();
                        ponteiro.soltar();
                    }},
                   {[&] { return eventos[QEvent::MouseButtonRelease] == 3; }, {}}},
                  [&] { socorro(); });
    EXPECT_EQ(chamadas, (Linhas{"aoClicar", "aoClicarDuas", "aoClicar"}));
    EXPECT_EQ(modelo.selecionado(), praia.id);
    EXPECT_EQ(falso.revelador.revelados,
              std::vector<fs::path>{casa.casa() / "Downloads" / "Praia-2023- julho"})
        << "the double click restored into the restore folder";
    EXPECT_FALSE(vista->arrastou());
}

TEST_F(ArrastarParaFora, ADropOnAWindowOfOursMakesNothingAndEndsNothing) {
    Raiz raiz(modelo, geometria);
    raiz.setGeometry(400, 300, 400, 300);
    raiz.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&raiz));
    Eventos eventos(raiz);

    auto passos = arrastarAte([&] { return raiz.mapToGlobal(QPoint(200, 150)); });
    QPixmap imagem;
    QPoint pontoQuente;
    passos.push_back({[&] { return eventos[QEvent::DragEnter] > 0; },
                      [&] {
                          if (const auto* arrasto = janela.findChild<QDrag*>()) {
                              imagem = arrasto->pixmap();
                              pontoQuente = arrasto->hotSpot();
                          }
                          socorro();
                      }});
    seguirRoteiro(std::move(passos), [&] { socorro(); });
    if (const QString pasta = qEnvironmentVariable("FESK_VISTAS_PNG"); !pasta.isEmpty())
        imagem.save(pasta + "/arrastar-icone.png");
    EXPECT_EQ(imagem.deviceIndependentSize(), QSizeF(48, 48)) << "a folder icon";
    EXPECT_EQ(pontoQuente, QPoint(24, 24)) << "centred under the pointer";

    EXPECT_TRUE(vista->arrastou());
    EXPECT_EQ(chamadas, Linhas{"aoClicar"});
    EXPECT_EQ(modelo.tela(), Tela::busca);
    EXPECT_TRUE(modelo.restauros().empty());
    EXPECT_FALSE(fs::exists(casa.casa() / "Downloads"));
}

}  // namespace
