#include "FeskNotch/Painel/Anel.h"

#include <QPainter>

#include "FeskNotch/Painel/Cores.h"

namespace FeskNotch {

Anel::Anel(double fracao, QWidget* parent)
    : QWidget(parent), fracao_(std::clamp(fracao, 0.0, 1.0), 350, QEasingCurve::OutCubic, this) {
    setFixedSize(tamanhoDoWidget, tamanhoDoWidget);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&fracao_, &Animacao::mudou, this, qOverload<>(&QWidget::update));
}

void Anel::conferindo(bool valor) {
    if (conferindo_ == valor) return;
    conferindo_ = valor;
    update();
}

void Anel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circulo(QPointF(width() / 2.0 - lado / 2, height() / 2.0 - lado / 2),
                         QSizeF(lado, lado));
    const QColor primaria = palette().color(QPalette::WindowText);
    p.setPen(QPen(Color::comOpacidade(primaria, 0.2), linha, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circulo);

    // A dot-long arc even at 0, so the ring shows where it starts.
    const double parte = std::max(fracao_.valor(), 0.001);
    const QColor arco = Color::comOpacidade(Color::destaque(), conferindo_ ? 0.5 : 1);
    p.setPen(QPen(arco, linha, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(circulo, 90 * 16, -static_cast<int>(std::lround(parte * 360 * 16)));
}

}  // namespace FeskNotch
