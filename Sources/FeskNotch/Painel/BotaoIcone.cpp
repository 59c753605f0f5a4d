#include "FeskNotch/Painel/BotaoIcone.h"

#include <QPainter>
#include <cmath>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

BotaoIcone::BotaoIcone(std::string icone, const QString& ajuda, QWidget* parent)
    : BotaoIcone(std::move(icone), ajuda, Estilo{28, 12, Fontes::seminegrito, Qt::white, 0.14},
                 parent) {}

BotaoIcone::BotaoIcone(std::string icone, const QString& ajuda, Estilo estilo, QWidget* parent)
    : QAbstractButton(parent), icone_(std::move(icone)), estilo_(estilo) {
    const int lado = static_cast<int>(std::ceil(estilo_.lado));
    setFixedSize(lado, lado);
    setToolTip(ajuda);
    setAccessibleName(ajuda);
    setFocusPolicy(Qt::NoFocus);
    connect(&sobre_, &Chave::alterouV, this, qOverload<>(&QWidget::update));
}

bool BotaoIcone::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= estilo_.lado / 2;
}

void BotaoIcone::enterEvent(QEnterEvent* e) {
    sobre_.v(true);
    QAbstractButton::enterEvent(e);
}

void BotaoIcone::leaveEvent(QEvent* e) {
    sobre_.v(false);
    QAbstractButton::leaveEvent(e);
}

void BotaoIcone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(0, 0, estilo_.lado, estilo_.lado);
    p.setPen(Qt::NoPen);
    p.setBrush(Color::branco(sobre_.v() ? 0.18 : 0.08));
    p.drawEllipse(face);
    Simbolos::desenhar(p, icone_, Simbolos::caixa(face.center(), estilo_.tamanhoDoSimbolo),
                       estilo_.peso,
                       estilo_.corDoSimbolo.value_or(palette().color(QPalette::WindowText)));
    p.setPen(QPen(Color::branco(estilo_.contorno), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face);
}

}  // namespace FeskNotch
