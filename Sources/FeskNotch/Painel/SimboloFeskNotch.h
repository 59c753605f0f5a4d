#pragma once

#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace FeskNotch {

// The application's symbol, drawn from shapes at any size: a dark rounded square holding two
// overlapping notch-like pills and a camera dot.
class SimboloFeskNotch : public QWidget {
    Q_OBJECT

public:
    explicit SimboloFeskNotch(double altura, QWidget* parent = nullptr);

    // Draws the symbol in the square of side `altura` whose top left corner is `origem`.
    static void desenhar(QPainter& p, QPointF origem, double altura);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double altura_;
};

}  // namespace FeskNotch
