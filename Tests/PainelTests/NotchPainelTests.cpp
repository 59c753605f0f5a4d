// The panel window's shapes as it hands them to the window system.
#include "FeskNotch/Painel/NotchPainel.h"

#include <QWindow>
#include <algorithm>
#include <vector>

#include "ComPainel.h"
#include "FeskNotch/Painel/Hospedeiro.h"
#include "FeskNotch/Painel/Raiz.h"
#include "ProcessarEventos.h"

using namespace FeskNotch;

namespace {

// Counts the paint events of the widgets it watches.
class ContaPinturas : public QObject {
public:
    int pinturas = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++pinturas;
        return false;
    }
};

class NotchPainelTest : public FeskTestes::ComPainel {
protected:
    NotchPainelTest() {
        painel.hospedar(new Hospedeiro(modelo, geometria));
        painel.aplicarForma([this](QWindow&, const QRegion& entrada, const QRegion& desenho) {
            entregas.push_back({entrada, desenho, conta.pinturas});
            return recortar;
        });
        painel.setGeometry(0, 0, largura, 560);
        painel.show();
        FeskTestes::processarAte([&] { return painel.windowHandle()->isExposed(); }, 5000);
    }

    // The height of a drawing down the window's middle: the outline's alone, the satellites
    // stay beside it.
    static int alturaNoMeio(const QRegion& desenho) {
        return (desenho & QRect(largura / 2, 0, 1, 560)).boundingRect().height();
    }

    struct Entrega {
        QRegion entrada;
        QRegion desenho;
        // The root view's paints so far.
        int pinturas;
    };
    static constexpr int largura = 900;
    std::vector<Entrega> entregas;
    // What the window system answers: whether it cuts the window to its drawing.
    bool recortar = true;
    ContaPinturas conta;
    NotchPainel painel;
};

TEST_F(NotchPainelTest, CutToItsDrawingItTakesPressesOnlyThereAndAllAgainOnceBlended) {
    modelo.tela(Tela::busca);
    const QSizeF s = modelo.tamanho(geometria);
    const double d = (s.width() + 16) / 2 + 34;
    const QPoint outline(largura / 2, static_cast<int>(s.height()) - 5);
    const QPoint satelite(static_cast<int>(largura / 2 + d), 32);
    const QPoint margem(5, 300);
    const QPoint abaixo(largura / 2, static_cast<int>(s.height()) + 10);

    ASSERT_FALSE(entregas.empty());
    EXPECT_TRUE(painel.recortado());
    for (const auto& [nome, regiao] : {std::pair{"drawing", entregas.back().desenho},
                                       std::pair{"presses", painel.regiaoDeEntrada()}}) {
        SCOPED_TRACE(nome);
        EXPECT_TRUE(regiao.contains(outline));
        EXPECT_TRUE(regiao.contains(satelite));
        EXPECT_FALSE(regiao.contains(margem));
        EXPECT_FALSE(regiao.contains(abaixo));
    }
    EXPECT_EQ(entregas.back().entrada, QRegion(painel.rect())) << "the window system clips it";

    // A compositing manager came: the window shows whole, and its margin takes presses again.
    recortar = false;
    painel.atualizarForma();
    EXPECT_FALSE(painel.recortado());
    EXPECT_EQ(painel.regiaoDeEntrada(), QRegion(painel.rect()));
}

TEST_F(NotchPainelTest, TheDrawingFollowsTheSpringOnceAPaintedFrame) {
    Animacao::ligadas(true);
    const int recolhida = alturaNoMeio(entregas.back().desenho);
    modelo.tela(Tela::busca);
    const int aberta = static_cast<int>(modelo.tamanho(geometria).height());
    ASSERT_GT(aberta, recolhida + 100);
    EXPECT_EQ(alturaNoMeio(entregas.back().desenho), recolhida)
        << "the spring has not moved yet: not the shape the model asks for";
    FeskTestes::processarAte([&] { return alturaNoMeio(entregas.back().desenho) == aberta; }, 5000);
    std::vector<int> alturas;
    for (const Entrega& e : entregas)
        alturas.push_back(alturaNoMeio(e.desenho));
    EXPECT_TRUE(std::is_sorted(alturas.begin(), alturas.end()));

    // However often the drawing moves before the next frame is painted, the window system hears
    // once, with that frame, just before its pixels.
    painel.hospedeiro()->raiz().installEventFilter(&conta);
    entregas.clear();
    for (int i = 0; i < 3; ++i)
        emit painel.hospedeiro()->desenhoMudou();
    EXPECT_TRUE(entregas.empty()) << "not before the frame";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(entregas.size(), 1u);
    EXPECT_EQ(entregas.front().pinturas, 0);
    EXPECT_EQ(conta.pinturas, 1);
    Animacao::ligadas(false);
}

}  // namespace
