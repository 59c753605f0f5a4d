#include "FeskNotch/Painel/Barra.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Sombra.h"

namespace FeskNotch {

Barra::Barra(double fracao, double altura, QColor cor, QWidget* parent)
    : QWidget(parent),
      fracao_(std::clamp(fracao, 0.0, 1.0), 350, QEasingCurve::OutCubic, this),
      altura_(altura),
      cor_(cor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&fracao_, &Animacao::mudou, this, qOverload<>(&QWidget::update));
}

void Barra::cor(QColor valor) {
    if (cor_ == valor) return;
    cor_ = valor;
    update();
}

QRectF Barra::trilho() const {
    return {0, (height() - altura_) / 2, static_cast<double>(width()), altura_};
}

void Barra::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = trilho();
    const double r = altura_ / 2;
    QPainterPath capsula;
    capsula.addRoundedRect(t, r, r);
    p.fillPath(capsula, Color::branco(0.12));
    p.setPen(QPen(Color::branco(0.06), 0.5));
    p.drawPath(capsula);

    const double f = fracao_.valor();
    const double largura = std::max(0.0, f < 1 ? t.width() * f : t.width());
    if (largura <= 0) return;
    QPainterPath cheio;
    cheio.addRoundedRect(QRectF(t.left(), t.top(), largura, altura_), std::min(r, largura / 2), r);
    Sombra::desenhar(p, cheio, Color::comOpacidade(cor_, 0.55), altura_);
    // The colour's own gentle top-to-bottom gradient.
    QLinearGradient gradiente(t.topLeft(), t.bottomLeft());
    gradiente.setColorAt(0, cor_.lighter(115));
    gradiente.setColorAt(1, cor_.darker(108));
    p.fillPath(cheio, gradiente);
}

}  // namespace FeskNotch
