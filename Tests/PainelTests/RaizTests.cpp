#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <functional>

#include "ComPainel.h"
#include "FeskNotch/Painel/AbasPrincipais.h"
#include "FeskNotch/Painel/Feito.h"
#include "FeskNotch/Painel/Fila.h"
#include "FeskNotch/Painel/NomeDaPasta.h"
#include "FeskNotch/Painel/OndeSalvar.h"
#include "FeskNotch/Painel/Raiz.h"
#include "FeskNotch/Painel/Salvar.h"
#include "FeskNotch/Painel/Soltar.h"
#include "FeskNotch/Painel/Transicao.h"
#include "GravadorDePintura.h"
#include "PastaTemporaria.h"
#include "ProcessarEventos.h"

using namespace FeskNotch;
using FeskTestes::cor;
using FeskTestes::renderizar;

namespace {

class RaizTest : public FeskTestes::ComPainel {
protected:
    RaizTest() { raiz.resize(800, 600); }

    QPointF meioDoNotch() const { return {400, modelo.tamanho(geometria).height() / 2}; }

    void clicar(QPointF onde) { QTest::mouseClick(&raiz, Qt::LeftButton, {}, onde.toPoint()); }

    Raiz raiz{modelo, geometria};
};

ItemFila enviando(std::int64_t feito, std::int64_t total) {
    ItemFila item;
    item.nome = "Fotos";
    item.pasta = "/dados/Fotos";
    item.estado = ItemFila::Estado::enviando;
    item.feito = feito;
    item.total = total;
    return item;
}

TEST_F(RaizTest, TheOutlineHangsFromTheTopCentreAtTheModelsSize) {
    struct Caso {
        const char* nome;
        Tela tela;
    };
    for (const Caso& caso : {Caso{"recolhido", Tela::recolhido}, Caso{"salvar", Tela::salvar},
                             Caso{"soltar", Tela::soltar}, Caso{"fila", Tela::fila},
                             Caso{"busca", Tela::busca}, Caso{"ajustes", Tela::ajustes}}) {
        SCOPED_TRACE(caso.nome);
        modelo.tela(caso.tela);
        const QSizeF s = modelo.tamanho(geometria);
        const QRectF esperada((800 - (s.width() + 16)) / 2, 0, s.width() + 16, s.height());
        EXPECT_EQ(raiz.caixaDoNotch(), esperada);
        EXPECT_EQ(raiz.raioAtual(), modelo.raio(geometria));

        const QImage imagem = renderizar(raiz, std::string("vistas-raiz-") + caso.nome);
        EXPECT_EQ(cor(imagem, {esperada.left() + 14, s.height() / 2}), QColor(Qt::black))
            << "inside the body, left of the screen's view";
        EXPECT_EQ(cor(imagem, {esperada.left() + 9, 2}), QColor(Qt::black)) << "the body";
        EXPECT_LT(cor(imagem, {esperada.left() + 2, s.height() / 2}).alpha(), 40)
            << "beside the body, under the flap: at most the shadow";
        EXPECT_EQ(cor(imagem, {10, 590}).alpha(), 0);
        // The shadow of the open panel reaches below its bottom edge; the collapsed one has none.
        EXPECT_EQ(cor(imagem, {400, s.height() + 6}).alpha() > 0, caso.tela != Tela::recolhido);
    }
}

TEST_F(RaizTest, ANewViewStartsAtTheModelAndLaterChangesMoveWithTheSpring) {
    Animacao::ligadas(true);
    modelo.tela(Tela::busca);
    Raiz nova(modelo, geometria);
    nova.resize(800, 600);
    EXPECT_EQ(nova.raioAtual(), 26);
    modelo.tela(Tela::recolhido);
    EXPECT_EQ(nova.raioAtual(), 26) << "the spring has not moved yet";
    FeskTestes::processarAte([&] { return nova.raioAtual() < 26; }, 2000);
    EXPECT_GT(nova.raioAtual(), 10);
    FeskTestes::processarAte([&] { return nova.raioAtual() == 10; }, 2000);
    EXPECT_EQ(nova.caixaDoNotch().width(), 186 + 16);
    Animacao::ligadas(false);
}

TEST_F(RaizTest, APressDuringTheOpeningLandsWhereThePanelIsGoing) {
    Animacao::ligadas(true);
    Raiz nova(modelo, geometria);
    nova.resize(800, 600);
    modelo.tela(Tela::busca);
    ASSERT_LT(nova.caixaDoNotch().height(), 40) << "the spring has not moved yet";
    // Inside the open outline, below the strip over the notch: not the background.
    QTest::mouseClick(&nova, Qt::LeftButton, {}, QPoint(400, 60));
    EXPECT_EQ(modelo.tela(), Tela::busca);
    Animacao::ligadas(false);
}

TEST(MolaDoNotch, SettlesWithoutOvershootAndEndsAtOne) {
    const QEasingCurve mola = molaDoNotch();
    double antes = 0;
    EXPECT_EQ(mola.valueForProgress(0), 0);
    for (int i = 1; i <= 100; ++i) {
        const double v = mola.valueForProgress(i / 100.0);
        EXPECT_GE(v, antes);
        EXPECT_LE(v, 1);
        antes = v;
    }
    EXPECT_EQ(mola.valueForProgress(1), 1);
    EXPECT_GT(mola.valueForProgress(0.5), 0.95)
        << "critically damped at 0.38 s: most of it by 0.3 s";
}

TEST_F(RaizTest, PressesOnTheCollapsedPanelOpenItOnlyInsideTheOutline) {
    clicar({400 - 186 / 2 - 6, 28});
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "beside the body, under the flap";
    clicar({400, 300});
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
    clicar({400 - 186 / 2 + 2, 28});
    EXPECT_EQ(modelo.tela(), Tela::busca) << "a key and no active item: the search";
}

TEST_F(RaizTest, PressesOnTheOpenPanel) {
    struct Caso {
        const char* nome;
        Tela tela;
        std::function<QPointF(QSizeF)> onde;
        Tela depois;
    };
    const auto faixa = [](QSizeF s) { return QPointF(400 - s.width() / 2 + 4, 16); };
    const auto dentro = [](QSizeF s) { return QPointF(400, s.height() - 20); };
    const auto fora = [](QSizeF) { return QPointF(400, 580); };
    const std::vector<Caso> casos = {
        {"strip closes the search", Tela::busca, faixa, Tela::recolhido},
        {"strip closes the drop screen", Tela::soltar, faixa, Tela::recolhido},
        {"inside does nothing", Tela::busca, dentro, Tela::busca},
        {"outside closes", Tela::ajustes, fora, Tela::recolhido},
        {"outside leaves the drop screen open", Tela::soltar, fora, Tela::soltar},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.tela(caso.tela);
        clicar(caso.onde(modelo.tamanho(geometria)));
        EXPECT_EQ(modelo.tela(), caso.depois);
    }
}

class Soltar : public RaizTest {
protected:
    std::filesystem::path pasta(const std::string& nome) {
        const auto caminho = casa.casa() / nome;
        std::filesystem::create_directories(caminho);
        return caminho;
    }

    static QMimeData* comUrls(const QList<QUrl>& urls) {
        auto* dados = new QMimeData;
        dados->setUrls(urls);
        return dados;
    }

    // Hovers a drag offering `acoes`; whether the panel took it.
    bool arrastar(QMimeData& dados, Qt::DropActions acoes) {
        QDragEnterEvent entrada(QPoint(400, 16), acoes, &dados, Qt::LeftButton, {});
        QApplication::sendEvent(&raiz, &entrada);
        if (entrada.isAccepted()) {
            EXPECT_EQ(entrada.dropAction(), Qt::CopyAction);
        }
        return entrada.isAccepted();
    }
};

TEST_F(Soltar, OnlyLocalFilesOfferedAsACopyAreTaken) {
    const QUrl local = QUrl::fromLocalFile(QString::fromStdString(pasta("A").string()));
    struct Caso {
        const char* nome;
        std::function<QMimeData*()> dados;
        Qt::DropActions acoes;
        bool aceita;
    };
    const std::vector<Caso> casos = {
        {"a folder, copy or move", [&] { return comUrls({local}); },
         Qt::CopyAction | Qt::MoveAction, true},
        {"a web address and a folder",
         [&] {
             return comUrls({QUrl("https://x.org/a"), local});
         },
         Qt::CopyAction, true},
        {"a web address", [] { return comUrls({QUrl("https://x.org/a")}); }, Qt::CopyAction, false},
        {"move only", [&] { return comUrls({local}); }, Qt::MoveAction, false},
        {"text alone",
         [] {
             auto* dados = new QMimeData;
             dados->setText("/home/a");
             return dados;
         },
         Qt::CopyAction, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::unique_ptr<QMimeData> dados(caso.dados());
        EXPECT_EQ(arrastar(*dados, caso.acoes), caso.aceita);
        EXPECT_EQ(modelo.alvoDoSoltar(), caso.aceita);
        QDragLeaveEvent saida;
        QApplication::sendEvent(&raiz, &saida);
        EXPECT_FALSE(modelo.alvoDoSoltar());
    }
}

TEST_F(Soltar, TheDroppedFoldersAreQueuedInOrderAfterTheDrop) {
    const auto b = pasta("B");
    const auto a = pasta("A");
    std::unique_ptr<QMimeData> dados(
        comUrls({QUrl::fromLocalFile(QString::fromStdString(b)), QUrl("https://x.org/c"),
                 QUrl::fromLocalFile(QString::fromStdString(a))}));
    ASSERT_TRUE(arrastar(*dados, Qt::CopyAction | Qt::MoveAction));
    QDropEvent soltura(QPointF(400, 16), Qt::CopyAction | Qt::MoveAction, dados.get(),
                       Qt::LeftButton, {});
    QApplication::sendEvent(&raiz, &soltura);
    EXPECT_TRUE(soltura.isAccepted());
    EXPECT_EQ(soltura.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(modelo.alvoDoSoltar());
    EXPECT_TRUE(modelo.itens().empty()) << "handed over after the drop returns";

    QCoreApplication::processEvents();
    ASSERT_EQ(modelo.itens().size(), 2u);
    EXPECT_EQ(modelo.itens()[0].nome, "B");
    EXPECT_EQ(modelo.itens()[1].nome, "A");
}

class Fundir : public RaizTest {
protected:
    Fundir() {
        geometria.medir();
        auto opcoes = modelo.opcoes();
        opcoes.fundirNaBarra = true;
        modelo.opcoes(opcoes);
    }
};

TEST_F(Fundir, IdleOnABarWithoutANotchNothingIsDrawnButTheAreaStillOpens) {
    ASSERT_FALSE(geometria.temNotch());
    EXPECT_TRUE(raiz.fundindo());
    const QImage imagem = renderizar(raiz, "vistas-fundir-parado");
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < imagem.width(); ++x)
            ASSERT_EQ(imagem.pixelColor(x, y).alpha(), 0) << x << "," << y;
    clicar({400, 10});
    EXPECT_EQ(modelo.tela(), Tela::busca);
}

TEST_F(Fundir, TheProgressSitsOnTheBarInTheBarsTextColour) {
    FeskTestes::PastaTemporaria pasta;
    for (const bool claro : {false, true}) {
        SCOPED_TRACE(claro ? "light picture" : "dark picture");
        QImage fundo(40, 40, QImage::Format_RGB32);
        fundo.fill(claro ? Qt::white : Qt::darkBlue);
        geometria.fundo = QString::fromStdString((pasta / "fundo.png").string());
        fundo.save(geometria.fundo);
        geometria.medir();
        modelo.itens({enviando(50, 100)});

        const auto textos = FeskTestes::GravadorDePintura::gravar(raiz);
        ASSERT_EQ(textos.size(), 1u);
        EXPECT_EQ(textos[0].texto, "50%");
        EXPECT_EQ(textos[0].cor, claro ? QColor(Qt::black) : QColor(Qt::white));
        const QImage imagem = renderizar(raiz, claro ? "vistas-fundir-claro" : "vistas-fundir");
        EXPECT_EQ(cor(imagem, {400, 11}).alpha(), 0) << "no black panel between the wings";
    }

    modelo.espiando(true);
    EXPECT_FALSE(raiz.fundindo()) << "the peek brings the panel back";
    const QImage espiada = renderizar(raiz, "vistas-fundir-espiada");
    EXPECT_EQ(cor(espiada, {400, 11}), QColor(Qt::black));
}

TEST_F(RaizTest, ThePeekAndTheWingsDuringAnUpload) {
    modelo.itens({enviando(50, 100)});
    renderizar(raiz, "vistas-raiz-enviando");
    modelo.espiando(true);
    const auto textos = FeskTestes::GravadorDePintura::gravar(raiz);
    const auto nome = std::find_if(textos.begin(), textos.end(),
                                   [](const auto& t) { return t.texto == "Fotos"; });
    ASSERT_NE(nome, textos.end());
    EXPECT_GT(nome->origem.y(), 32) << "under the notch";
    const QImage imagem = renderizar(raiz, "vistas-raiz-espiada");
    EXPECT_EQ(cor(imagem, {400 - 380 / 2 + 2, 100}), QColor(Qt::black)) << "380 wide";
}

template <class Vista>
bool tem(QWidget& raiz) {
    return raiz.findChild<Vista*>() != nullptr;
}

TEST_F(RaizTest, EachOpenScreenShowsItsViewUnderTheNotch) {
    struct Caso {
        const char* nome;
        Tela tela;
        std::function<bool(QWidget&)> vista;
        bool abas;
    };
    const std::vector<Caso> casos = {
        {"salvar", Tela::salvar, tem<Salvar>, true},
        {"soltar", Tela::soltar, tem<FeskNotch::Soltar>, false},
        {"nome", Tela::nome, tem<NomeDaPasta>, false},
        {"destino", Tela::destino, tem<OndeSalvar>, false},
        {"fila", Tela::fila, tem<Fila>, true},
        {"feito", Tela::feito, tem<Feito>, false},
        {"busca", Tela::busca, [](QWidget&) { return true; }, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.tela(caso.tela);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        renderizar(raiz, std::string("vistas-raiz-tela-") + caso.nome);
        EXPECT_TRUE(caso.vista(raiz));
        const auto abas = raiz.findChildren<AbasPrincipais*>();
        ASSERT_EQ(abas.size(), caso.abas ? 1u : 0u);
        if (caso.abas) {
            EXPECT_EQ(abas[0]->mapTo(&raiz, QPoint()).y(), 32) << "right under the notch";
            EXPECT_EQ(abas[0]->width(), modelo.tamanho(geometria).width() - 40);
        }
    }
    modelo.escolhendoPadrao(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(raiz.findChildren<AbasPrincipais*>().empty()) << "no tabs while picking";
}

TEST_F(RaizTest, AClickThatChangesTheScreenLeavesItsViewAlive) {
    modelo.tela(Tela::salvar);
    auto* abas = raiz.findChild<AbasPrincipais*>();
    ASSERT_NE(abas, nullptr);
    QPointer<AbasPrincipais> guarda(abas);
    FeskTestes::clicar(FeskTestes::controle<QAbstractButton>(*abas, "Restaurar"));
    EXPECT_EQ(modelo.tela(), Tela::busca);
    EXPECT_TRUE(guarda) << "deleted only once its click has returned";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guarda);
}

TEST_F(RaizTest, OpenScreensChangeByScalingAndFading) {
    Animacao::ligadas(true);
    raiz.show();
    modelo.tela(Tela::salvar);
    FeskTestes::processarAte([&] { return !raiz.findChild<Transicao*>(); }, 3000);
    QPointer<Salvar> antiga = raiz.findChild<Salvar*>();
    ASSERT_TRUE(antiga);

    modelo.tela(Tela::feito);
    auto* nova = raiz.findChild<Feito*>();
    ASSERT_NE(nova, nullptr);
    const auto efeitos = raiz.findChildren<Transicao*>();
    ASSERT_EQ(efeitos.size(), 2u) << "one leaving, one entering";
    renderizar(raiz, "vistas-raiz-transicao");
    FeskTestes::processarAte([&] { return !antiga; }, 3000);
    FeskTestes::processarAte([&] { return !raiz.findChild<Transicao*>(); }, 3000);
    EXPECT_TRUE(nova->isVisible());
    Animacao::ligadas(false);
}

}  // namespace
