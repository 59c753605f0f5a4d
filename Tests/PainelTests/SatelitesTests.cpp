#include <QDesktopServices>
#include <QMenu>
#include <QTest>

#include "ComPainel.h"
#include "FeskNotch/Painel/Raiz.h"
#include "FeskNotch/Painel/Satelite.h"
#include "FeskNotch/Painel/Satelites.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "Navegador.h"

using namespace FeskNotch;
using FeskTestes::cor;
using FeskTestes::Navegador;
using FeskTestes::renderizar;

namespace {

class SatelitesTest : public FeskTestes::ComPainel {
protected:
    SatelitesTest() {
        raiz.resize(800, 600);
        raiz.show();
    }

    Satelite& drive() { return raiz.satelites().drive(); }
    Satelite& engrenagem() { return raiz.satelites().ajustes(); }
    QPointF centroNaRaiz(Satelite& s) { return s.mapToParent(s.centro().toPoint()); }

    Raiz raiz{modelo, geometria};
};

TEST_F(SatelitesTest, ShownOnlyOnTheMainScreensAtHalfTheOutlinePlus34) {
    struct Caso {
        Tela tela;
        bool mostrados;
    };
    for (const Caso& caso :
         {Caso{Tela::recolhido, false}, Caso{Tela::salvar, true}, Caso{Tela::soltar, false},
          Caso{Tela::nome, false}, Caso{Tela::destino, false}, Caso{Tela::fila, true},
          Caso{Tela::feito, true}, Caso{Tela::busca, true}, Caso{Tela::ajustes, true}}) {
        SCOPED_TRACE(static_cast<int>(caso.tela));
        modelo.tela(caso.tela);
        EXPECT_EQ(engrenagem().isVisible(), caso.mostrados);
        EXPECT_EQ(drive().isVisible(), caso.mostrados);
        if (!caso.mostrados) continue;
        const double d = modelo.tamanho(geometria).width() / 2 + 8 + 34;
        EXPECT_EQ(centroNaRaiz(drive()), QPointF(400 - d, 32));
        EXPECT_EQ(centroNaRaiz(engrenagem()), QPointF(400 + d, 32));
        EXPECT_EQ(engrenagem().raio(), 22);
    }
    modelo.tela(Tela::salvar);
    EXPECT_EQ(centroNaRaiz(engrenagem()).x() - 400, 272);
    const QImage imagem = renderizar(raiz, "vistas-satelites-salvar");
    EXPECT_EQ(cor(imagem, {400 + 272 - 20, 32}), QColor(Qt::black)) << "the gear's face";
    EXPECT_EQ(cor(imagem, {400 + 272 + 24, 12}).alpha(), 0);
}

TEST_F(SatelitesTest, TheGearTogglesTheSettingsInsideItsCircleOnly) {
    modelo.tela(Tela::busca);
    QTest::mouseClick(&engrenagem(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "the corner's press reached the root: outside";

    modelo.tela(Tela::busca);
    const QPoint centro = engrenagem().centro().toPoint();
    QTest::mouseClick(&engrenagem(), Qt::LeftButton, {}, centro);
    EXPECT_EQ(modelo.tela(), Tela::ajustes);
    EXPECT_TRUE(engrenagem().marcado());
    EXPECT_FALSE(drive().marcado());
    QTest::mouseClick(&engrenagem(), Qt::LeftButton, {}, centro);
    EXPECT_EQ(modelo.tela(), Tela::busca) << "a key and no active item";
    EXPECT_FALSE(engrenagem().marcado());
}

TEST_F(SatelitesTest, TheMenuAndTheUpdateDot) {
    modelo.tela(Tela::fila);
    const auto acoes = raiz.satelites().menu().actions();
    ASSERT_EQ(acoes.size(), 3);
    EXPECT_EQ(acoes[0]->text(), "Ajustes…");
    EXPECT_TRUE(acoes[1]->isSeparator());
    EXPECT_EQ(acoes[2]->text(), "Sair do fesk.notch");
    acoes[0]->trigger();
    EXPECT_EQ(modelo.tela(), Tela::ajustes);
    acoes[0]->trigger();
    EXPECT_EQ(modelo.tela(), Tela::ajustes) << "the entry always opens them";

    EXPECT_FALSE(engrenagem().ponto());
    auto opcoes = modelo.opcoes();
    opcoes.atualizarSozinho = false;
    modelo.opcoes(opcoes);
    EXPECT_FALSE(engrenagem().ponto()) << "no update offered";
    modelo.atualizacao(Atualizador::Versao{"9.0", "x.zip", std::nullopt, std::nullopt});
    EXPECT_TRUE(engrenagem().ponto());
    const QImage imagem = renderizar(raiz, "vistas-satelites-ponto");
    const QPointF ponto = centroNaRaiz(engrenagem()) + QPointF(22 - 2 - 4.5, -22 + 2 + 4.5);
    const QColor c = cor(imagem, ponto);
    EXPECT_TRUE(c.blue() > 200 && c.red() < 60) << "the accent dot";
}

TEST_F(SatelitesTest, TheDriveOpensTheWebPanelAndIsAbsentWithoutAHost) {
    Navegador navegador;
    QDesktopServices::setUrlHandler("https", &navegador, "abrir");
    modelo.tela(Tela::busca);
    const auto endereco = Ajustes::painel("/drive");
    ASSERT_TRUE(endereco);
    QTest::mouseClick(&drive(), Qt::LeftButton, {}, drive().centro().toPoint());
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(navegador.abertos.size(), 1u);
    EXPECT_EQ(navegador.abertos[0], QUrl(QString::fromStdString(*endereco)));

    Ajustes::padrao().definirTexto("servidor", "sem-host");
    modelo.tela(Tela::fila);
    EXPECT_FALSE(drive().isVisible());
    EXPECT_TRUE(engrenagem().isVisible());
}

}  // namespace
