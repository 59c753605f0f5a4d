#include "FeskNotch/Painel/Caixa.h"

#include <QPainter>

namespace FeskNotch {

Caixa::Caixa(double raio, QColor cor, QWidget* parent) : QWidget(parent), raio_(raio), cor_(cor) {}

void Caixa::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cor_);
    p.drawRoundedRect(QRectF(rect()), raio_, raio_);
}

}  // namespace FeskNotch
