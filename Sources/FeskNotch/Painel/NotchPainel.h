#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>

class QWindow;

namespace FeskNotch {

class Hospedeiro;

// A borderless panel window hung from the top of a screen: a window that bypasses the window
// manager (no frame, no taskbar entry, on every desktop, above the others), translucent and
// following the pointer. Not a tool window: showing one raises it, which the offscreen platform
// reports on every showing. Its frame is set by the controller alone.
class NotchPainel : public QWidget {
    Q_OBJECT

public:
    // Gives the window system the window's two shapes, in device pixels of the window: `entrada`,
    // where it takes presses, and `desenho`, what it draws. Answers whether the window is cut to
    // `desenho` (it shows and takes presses nowhere else), as where no compositing manager blends
    // its transparent pixels. The application sets it; tests may leave it out.
    using AplicarForma =
        std::function<bool(QWindow& janela, const QRegion& entrada, const QRegion& desenho)>;

    explicit NotchPainel(QWidget* parent = nullptr);

    // Makes `hospedeiro` the panel's one child, over the whole window.
    void hospedar(Hospedeiro* hospedeiro);
    Hospedeiro* hospedeiro() const { return hospedeiro_; }

    void aplicarForma(AplicarForma aplicar);
    // Puts a new window of the window system in place of the panel's, as it was (a compositing
    // manager draws those made after it starts, not always those mapped before it).
    void recriarJanela();
    // Gives the shapes to the window system as they are now, at once.
    void atualizarForma();
    // Where the window takes presses, as last applied, in window coordinates: the drawing's
    // shape bounds it while the window is cut to it.
    const QRegion& regiaoDeEntrada() const { return entrada_; }
    bool recortado() const { return recortado_; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Once a painted frame however often the drawing moved before it: the spring and the
    // satellites each report every step.
    void pedirForma();

    Hospedeiro* hospedeiro_ = nullptr;
    AplicarForma aplicar_;
    QRegion entrada_;
    bool recortado_ = false;
    bool formaPedida_ = false;
};

}  // namespace FeskNotch
