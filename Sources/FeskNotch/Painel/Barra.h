#pragma once

#include <QColor>
#include <QWidget>
#include <algorithm>

#include "FeskNotch/Painel/Animacao.h"

namespace FeskNotch {

// The capsule progress bar: a faint track the whole width and a gradient fill with a glow. The
// bar is `altura` high, centred vertically in the widget, which should leave room for the glow.
class Barra : public QWidget {
    Q_OBJECT

public:
    // Starts at `fracao`; later changes move there in 0.35 s.
    Barra(double fracao, double altura, QColor cor, QWidget* parent = nullptr);

    void fracao(double valor) { fracao_.ir(std::clamp(valor, 0.0, 1.0)); }
    double fracao() const { return fracao_.alvo(); }
    void cor(QColor valor);
    double altura() const { return altura_; }
    // The bar's own rectangle in the widget.
    QRectF trilho() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Animacao fracao_;
    double altura_;
    QColor cor_;
};

}  // namespace FeskNotch
