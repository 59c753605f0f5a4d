#pragma once

#include <QRegion>
#include <QWidget>
#include <functional>

namespace FeskNotch {

class Hospedeiro;

// A borderless panel window hung from the top of a screen: a tool window that bypasses the
// window manager (no frame, no taskbar entry, on every desktop, above the others), translucent
// and following the pointer. Its frame is set by the controller alone.
class NotchPainel : public QWidget {
    Q_OBJECT

public:
    // Applies the input region (in device-independent pixels of the window) to the window
    // system; the application sets it, tests may leave it out.
    using AplicarEntrada = std::function<void(QWidget& janela, const QRegion& regiao)>;

    explicit NotchPainel(QWidget* parent = nullptr);

    // Makes `hospedeiro` the panel's one child, over the whole window.
    void hospedar(Hospedeiro* hospedeiro);
    Hospedeiro* hospedeiro() const { return hospedeiro_; }

    void aplicarEntrada(AplicarEntrada aplicar);
    // The input region last applied, in window coordinates.
    const QRegion& regiaoDeEntrada() const { return entrada_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void atualizarEntrada();

    Hospedeiro* hospedeiro_ = nullptr;
    AplicarEntrada aplicar_;
    QRegion entrada_;
};

}  // namespace FeskNotch
