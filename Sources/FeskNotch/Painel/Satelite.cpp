#include "FeskNotch/Painel/Satelite.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Sombra.h"

namespace FeskNotch {

namespace {

QRectF faceDoBotao() {
    return {-Satelite::lado / 2, -Satelite::lado / 2, Satelite::lado, Satelite::lado};
}

// At the face's top right corner, 2 in from each edge.
QRectF pontoDeAviso() {
    const QRectF face = faceDoBotao();
    return {face.right() - 9 - 2, face.top() + 2, 9, 9};
}

}  // namespace

Satelite::Satelite(const QString& ajuda, Icone icone, QWidget* parent)
    : QAbstractButton(parent), icone_(std::move(icone)) {
    const int tamanho = static_cast<int>(lado) + 2 * margem;
    setFixedSize(tamanho, tamanho);
    centro_ = {tamanho / 2.0, tamanho / 2.0};
    setToolTip(ajuda);
    setAccessibleName(ajuda);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    connect(&sobre_, &Chave::alterouV, this, qOverload<>(&QWidget::update));
}

void Satelite::marcado(bool valor) {
    if (marcado_ == valor) return;
    marcado_ = valor;
    update();
}

void Satelite::ponto(bool valor) {
    if (ponto_ == valor) return;
    ponto_ = valor;
    update();
}

void Satelite::colocar(QPointF centro, double escala, double opacidade) {
    const QPoint canto(static_cast<int>(std::floor(centro.x() - width() / 2.0)),
                       static_cast<int>(std::floor(centro.y() - height() / 2.0)));
    move(canto);
    centro_ = centro - QPointF(canto);
    escala_ = escala;
    opacidade_ = opacidade;
    update();
}

QTransform Satelite::naFace() const {
    QTransform t;
    t.translate(centro_.x(), centro_.y());
    t.scale(escala_, escala_);
    return t;
}

QPainterPath Satelite::forma() const {
    QPainterPath face;
    // With the outer half of its 1-pt ring.
    face.addEllipse(faceDoBotao().adjusted(-0.5, -0.5, 0.5, 0.5));
    if (ponto_) face.addEllipse(pontoDeAviso());
    face.setFillRule(Qt::WindingFill);
    return naFace().map(face);
}

bool Satelite::dentro(QPointF pos) const {
    const QPointF d = pos - centro_;
    return std::hypot(d.x(), d.y()) <= raio();
}

bool Satelite::hitButton(const QPoint& pos) const {
    return dentro(pos);
}

void Satelite::mousePressEvent(QMouseEvent* e) {
    // Every press inside the circle is the button's: a secondary one, which opens the menu,
    // must not fall through to the panel, whose background would close it.
    if (e->button() != Qt::LeftButton && dentro(e->position())) {
        e->accept();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void Satelite::mouseMoveEvent(QMouseEvent* e) {
    sobre_.v(dentro(e->position()));
    QAbstractButton::mouseMoveEvent(e);
}

void Satelite::leaveEvent(QEvent* e) {
    sobre_.v(false);
    QAbstractButton::leaveEvent(e);
}

void Satelite::contextMenuEvent(QContextMenuEvent* e) {
    if (!menu_ || !dentro(e->pos())) {
        e->ignore();
        return;
    }
    menu_->popup(e->globalPos());
}

void Satelite::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacidade_);
    p.setTransform(naFace(), true);
    const QRectF face = faceDoBotao();
    QPainterPath circulo;
    circulo.addEllipse(face);

    Sombra::desenhar(p, circulo, QColor::fromRgbF(0, 0, 0, 0.35f), 8, {0, 4});
    p.fillPath(circulo, Qt::black);
    if (marcado_ || sobre_.v()) p.fillPath(circulo, Color::branco(0.14));
    icone_(p, face);
    p.setPen(QPen(Color::branco(0.18), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face);
    if (ponto_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Color::destaque());
        p.drawEllipse(pontoDeAviso());
    }
}

}  // namespace FeskNotch
