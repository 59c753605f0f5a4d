/*
 * Checks where the panel's window frame ends up after the model changes screen or content, and
 * when a smaller frame takes effect. Each placement test changes the model, calls assentar() so
 * queued placements run, then moves the fake scheduler's clock by hand, since a pending shrink
 * finishes only when that clock advances. Final frames are compared with esperado(), which
 * computes the rule from the model's current state, so it must be called after the last change.
 */
#include <QGuiApplication>
#include <algorithm>

#include "ComControlador.h"

using namespace FeskNotch;
using FeskTestes::rodarEventosPor;

namespace {

class Colocacao : public FeskTestes::ComControlador {
protected:
    // Recognises the shrink by its delay alone: an entry above 0 and up to 0.5 s counts, whichever
    // code scheduled it. The 1e-9 absorbs floating-point rounding.
    bool encolhimentoPendente() const {
        const auto marcas = falso.agenda.pendentes();
        return std::any_of(marcas.begin(), marcas.end(),
                           [](double s) { return s > 0 && s <= 0.5 + 1e-9; });
    }
    QRect frame() { return controlador->painel().geometry(); }
    // Started with a key, the queue screen shown at its exact size, then collapsed again.
    QRect abertaERecolhida() {
        // The key has to be set before iniciar(), or the controller opens on the settings screen.
        Ajustes::chave("fsk_teste");
        iniciar();
        modelo().tela(Tela::fila);
        assentar();
        // Runs out a shrink left by the change of screen, so the frame saved next is the exact
        // one.
        falso.agenda.avancar(0.5);
        const QRect aberto = frame();
        modelo().tela(Tela::recolhido);
        assentar();
        return aberto;
    }
};

TEST_F(Colocacao, WithoutKeyTheSettingsOpenOnTheTallestTabThenTakeTheirExactSize) {
    iniciar();
    ASSERT_EQ(modelo().tela(), Tela::ajustes);
    EXPECT_TRUE(controlador->painel().isVisible());

    Geometria& g = controlador->geometria();
    double maisAlta = 0;
    for (const auto aba : Modelo::abas)
        maisAlta = std::max(maisAlta, modelo().tamanho(g, Tela::ajustes, {}, aba).height());
    const QRect exato = esperado(g);
    // Grown for the tallest tab before the screen changed, kept until the shrink runs.
    EXPECT_EQ(frame().height(), static_cast<int>(std::ceil(maisAlta)) + 30);
    EXPECT_EQ(frame().width(), exato.width());
    // When the current tab is itself the tallest, the frame is already exact and no shrink is
    // expected.
    if (frame() != exato) {
        EXPECT_TRUE(encolhimentoPendente());
        falso.agenda.avancar(0.5);
    }
    EXPECT_EQ(frame(), exato);
}

TEST_F(Colocacao, EveryScreenIsCentredAtTheTopWithItsMargins) {
    Ajustes::chave("fsk_teste");
    iniciar();
    for (const Tela tela : {Tela::recolhido, Tela::salvar, Tela::fila, Tela::feito, Tela::busca,
                            Tela::ajustes, Tela::recolhido}) {
        modelo().tela(tela);
        assentar();
        falso.agenda.avancar(0.5);
        EXPECT_EQ(frame(), esperado(controlador->geometria())) << static_cast<int>(tela);
    }
    const QRect tela = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(frame().top(), tela.top());
    // Rounding x and the integer centre of a QRect can each shift the result, hence the one-pixel
    // tolerance.
    EXPECT_LE(std::abs(frame().center().x() - tela.center().x()), 1);
}

TEST_F(Colocacao, AShrinkWaitsHalfASecondWhateverElseTheModelDoesMeanwhile) {
    const QRect aberto = abertaERecolhida();
    EXPECT_EQ(frame().size(), aberto.size()) << "kept while the content shrinks";
    ASSERT_TRUE(encolhimentoPendente());
    falso.agenda.avancar(0.3);
    EXPECT_EQ(frame().size(), aberto.size());

    // An upload changes the model more often than the wait: a placement for the same sizes
    // leaves the shrink where it was.
    modelo().velocidade(1);
    assentar();
    // 0.3 + 0.2 reaches the original 0.5 s; had the speed change restarted the wait, 0.3 s would
    // remain.
    falso.agenda.avancar(0.2);
    EXPECT_EQ(frame(), esperado(controlador->geometria()));
    EXPECT_FALSE(encolhimentoPendente());
}

TEST_F(Colocacao, ANewSizeWhileAShrinkWaitsStartsTheWaitOver) {
    // Items differ in nothing but their number, so only the row count can alter the size.
    const auto pausados = [](int n) {
        Modelo::Itens itens(static_cast<std::size_t>(n));
        for (auto& item : itens) {
            item.nome = "x";
            item.estado = ItemFila::Estado::pausado;
        }
        return itens;
    };
    Ajustes::chave("fsk_teste");
    iniciar();
    modelo().itens(pausados(4));
    modelo().tela(Tela::fila);
    assentar();
    falso.agenda.avancar(0.5);
    const QRect quatro = frame();

    modelo().itens(pausados(3));
    assentar();
    ASSERT_TRUE(encolhimentoPendente());
    falso.agenda.avancar(0.3);
    modelo().itens(pausados(2));
    assentar();
    falso.agenda.avancar(0.3);
    EXPECT_EQ(frame().size(), quatro.size()) << "0.6 s after the first, 0.3 s after the second";
    // Completes 0.5 s since the change to two items.
    falso.agenda.avancar(0.2);
    EXPECT_EQ(frame(), esperado(controlador->geometria()));
    // Without a real height difference, the size check during the wait would prove nothing.
    EXPECT_LT(frame().height(), quatro.height());
}

TEST_F(Colocacao, APlacementThatIsNotAnimatedNeverWaits) {
    abertaERecolhida();
    ASSERT_TRUE(encolhimentoPendente());

    // The clock is not advanced here, so the exact frame must come from this call alone.
    controlador->posicionar(false);
    assentar();
    EXPECT_EQ(frame(), esperado(controlador->geometria()));
    EXPECT_FALSE(encolhimentoPendente());
}

TEST_F(Colocacao, ScreensWithATextFieldMakeTheMainPanelActive) {
    Ajustes::chave("fsk_teste");
    iniciar();
    QWidget outra;
    outra.show();
    outra.activateWindow();
    FeskTestes::processarAte([&] { return outra.isActiveWindow(); }, 5000);
    modelo().tela(Tela::busca);
    FeskTestes::processarAte([&] { return controlador->painel().isActiveWindow(); }, 5000);
}

}  // namespace
