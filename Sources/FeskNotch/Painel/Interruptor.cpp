#include "FeskNotch/Painel/Interruptor.h"

#include <QPainter>

#include "FeskNotch/Painel/Cores.h"

namespace FeskNotch {

Interruptor::Interruptor(bool ligado, const QString& titulo, QWidget* parent)
    : QAbstractButton(parent), ligado_(ligado) {
    setFixedSize(largura, altura);
    setAccessibleName(titulo);
    setFocusPolicy(Qt::NoFocus);
}

void Interruptor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF trilho(0, 0, largura, altura);
    p.setBrush(ligado_ ? Color::destaque() : Color::branco(0.22));
    p.drawRoundedRect(trilho, altura / 2.0, altura / 2.0);
    const double lado = altura - 2.0;
    const double x = ligado_ ? largura - 1.0 - lado : 1.0;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, 1, lado, lado));
}

}  // namespace FeskNotch
