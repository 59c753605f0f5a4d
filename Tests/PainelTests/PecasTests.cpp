#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "ComPainel.h"
#include "FeskNotch/Painel/Assinatura.h"
#include "FeskNotch/Painel/BotaoIcone.h"
#include "FeskNotch/Painel/BotaoRedondo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Orbe.h"
#include "FeskNotch/Painel/SimboloFeskNotch.h"
#include "FeskNotch/Painel/Simbolos.h"
#include "GravadorDePintura.h"

using namespace FeskNotch;
using FeskTestes::cor;
using FeskTestes::renderizar;

namespace {

class Desenho : public QWidget {
public:
    std::function<void(QPainter&)> pintar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        pintar(p);
    }
};

TEST(Simbolos, EachSymbolPaintsInsideItsBoxAndUnknownNamesNothing) {
    const std::vector<std::string> nomes = {"checkmark",
                                            "arrow.up",
                                            "arrow.down",
                                            "arrow.up.to.line",
                                            "arrow.clockwise",
                                            "gearshape.fill",
                                            "folder",
                                            "folder.fill",
                                            "pause.fill",
                                            "play.fill",
                                            "xmark",
                                            "magnifyingglass",
                                            "exclamationmark.triangle",
                                            "não.existe"};
    for (const auto& nome : nomes) {
        SCOPED_TRACE(nome);
        for (const int peso : {Fontes::normal, Fontes::preto}) {
            Desenho desenho;
            desenho.resize(40, 40);
            desenho.pintar = [&](QPainter& p) {
                Simbolos::desenhar(p, nome, Simbolos::caixa({20, 20}, 20), peso, Qt::white);
            };
            const QImage imagem = renderizar(desenho, "vistas-simbolo-" + nome);
            int dentro = 0;
            for (int y = 0; y < imagem.height(); ++y) {
                for (int x = 0; x < imagem.width(); ++x) {
                    if (imagem.pixelColor(x, y).alpha() < 40) continue;
                    const bool naCaixa = x >= 19 && x < 61 && y >= 19 && y < 61;
                    EXPECT_TRUE(naCaixa) << x / 2.0 << "," << y / 2.0;
                    dentro += naCaixa;
                }
            }
            EXPECT_EQ(dentro > 20, Simbolos::conhece(nome));
        }
    }
}

TEST(SimboloFeskNotch, ADarkRoundedSquareWithALightPill) {
    for (const double lado : {18.0, 22.0, 64.0}) {
        SCOPED_TRACE(lado);
        SimboloFeskNotch simbolo(lado);
        const QImage imagem = renderizar(simbolo, "vistas-fesknotch-" + std::to_string(int(lado)));
        EXPECT_EQ(cor(imagem, {0.3, 0.3}).alpha(), 0) << "rounded corner";
        const QColor fundo = cor(imagem, {lado * 0.1, lado * 0.9});
        EXPECT_EQ(fundo.alpha(), 255);
        EXPECT_LT(fundo.red(), 70);
        // The front pill's middle: the group is centred, the pill at its top left.
        const double k = 0.78 * lado / 64;
        const QPointF pilula((lado - 64 * k) / 2 + 12 * k, (lado - 38 * k) / 2 + 11 * k);
        EXPECT_GT(cor(imagem, pilula).red(), 180);
    }
}

TEST(Assinatura, TheSymbolAndTwoRunsOfTheName) {
    Assinatura assinatura;
    EXPECT_EQ(assinatura.accessibleName(), "fesk.notch");
    const auto textos = FeskTestes::GravadorDePintura::gravar(assinatura);
    ASSERT_EQ(textos.size(), 2u);
    EXPECT_EQ(textos[0].texto, "fesk");
    EXPECT_EQ(textos[1].texto, ".notch");
    EXPECT_EQ(textos[0].fonte.weight(), QFont::ExtraBold);
    EXPECT_EQ(textos[1].fonte.weight(), QFont::Light);
    for (const auto& t : textos) {
        EXPECT_EQ(t.fonte.families().value(0), "Urbanist");
        EXPECT_EQ(t.fonte.pixelSize(), 16);
        EXPECT_GE(t.origem.x(), Assinatura::simbolo + Assinatura::espaco);
    }
    EXPECT_EQ(textos[0].origem.y(), textos[1].origem.y());
    EXPECT_GT(textos[1].origem.x(), textos[0].origem.x());
    renderizar(assinatura, "vistas-assinatura");
}

TEST(Orbe, RestsWithoutAnimationsAndBrightensWhenHighlighted) {
    Animacao::ligadas(false);
    Orbe orbe(false);
    orbe.setPalette(Color::paletaEscura());
    orbe.show();
    EXPECT_TRUE(orbe.ondaC().v()) << "the wave starts when shown";
    EXPECT_EQ(orbe.size(), QSize(Orbe::tamanhoDoWidget, Orbe::tamanhoDoWidget));
    const QPointF dentroDoDisco = orbe.disco().center() + QPointF(14, 14);
    const QImage apagado = renderizar(orbe, "vistas-orbe");
    orbe.destaque(true);
    const QImage aceso = renderizar(orbe, "vistas-orbe-destaque");
    EXPECT_NEAR(cor(apagado, dentroDoDisco).alphaF(), 0.12, 0.02);
    EXPECT_NEAR(cor(aceso, dentroDoDisco).alphaF(), 0.16, 0.02);
    EXPECT_EQ(cor(aceso, orbe.disco().center() + QPointF(0, -5)), QColor(Qt::white)) << "the arrow";
    EXPECT_EQ(cor(aceso, {2, 2}).alpha(), 0);
}

TEST(BotoesRedondos, CircleHoverTooltipAndName) {
    BotaoIcone icone("xmark", "Cancelar");
    BotaoRedondo redondo("pause.fill", "Pausar");
    for (BotaoIcone* botao : {&icone, static_cast<BotaoIcone*>(&redondo)}) {
        SCOPED_TRACE(botao->toolTip().toStdString());
        const double lado = botao == &icone ? 28 : 26;
        EXPECT_EQ(botao->size(), QSize(lado, lado));
        EXPECT_EQ(botao->accessibleName(), botao->toolTip());
        QSignalSpy cliques(botao, &QAbstractButton::clicked);
        QTest::mouseClick(botao, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(cliques.count(), 0) << "the frame's corner is outside the circle";
        QTest::mouseClick(botao, Qt::LeftButton, {}, QPoint(lado / 2, lado / 2));
        EXPECT_EQ(cliques.count(), 1);

        const QPointF fundo(4, lado / 2);
        EXPECT_NEAR(cor(renderizar(*botao, "vistas-botao"), fundo).alphaF(), 0.08, 0.02);
        QEnterEvent entrada(QPointF(lado / 2, lado / 2), QPointF(), QPointF());
        QApplication::sendEvent(botao, &entrada);
        EXPECT_TRUE(botao->sobre().v());
        EXPECT_NEAR(cor(renderizar(*botao, "vistas-botao-sobre"), fundo).alphaF(), 0.18, 0.02);
    }
    EXPECT_EQ(cor(renderizar(icone, "vistas-botao-icone"), {14, 14}), QColor(Qt::white));
    QPalette preta = redondo.palette();
    preta.setColor(QPalette::WindowText, Qt::black);
    redondo.setPalette(preta);
    const QColor meio = cor(renderizar(redondo, "vistas-botao-redondo"), {11, 13});
    EXPECT_LT(meio.red(), 60) << "the surrounding foreground";
}

}  // namespace
