#include "FeskNotch/Painel/NotchPainel.h"

#include <QPainterPath>
#include <QResizeEvent>
#include <QWindow>

#include "FeskNotch/Painel/Hospedeiro.h"

namespace FeskNotch {

namespace {

// The pixels whose centres `caminho` holds at `escala` device pixels a unit. Each subpath on its
// own: the satellites flying out of the outline overlap it, and opposite windings would cancel.
QRegion pixelsDe(const QPainterPath& caminho, double escala) {
    QRegion regiao;
    const QTransform emPixels = QTransform::fromScale(escala, escala);
    for (const QPolygonF& poligono : caminho.toSubpathPolygons(emPixels))
        regiao += QRegion(poligono.toPolygon(), Qt::WindingFill);
    return regiao;
}

QRegion pixelsDe(const QRegion& regiao, double escala) {
    QRegion pixels;
    for (const QRect& r : regiao) {
        pixels += QRectF(r.x() * escala, r.y() * escala, r.width() * escala, r.height() * escala)
                      .toAlignedRect();
    }
    return pixels;
}

}  // namespace

NotchPainel::NotchPainel(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Compositors draw no shadow or fade on dock windows.
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setMouseTracking(true);
}

void NotchPainel::hospedar(Hospedeiro* hospedeiro) {
    delete hospedeiro_;
    hospedeiro_ = hospedeiro;
    if (!hospedeiro_) return;
    hospedeiro_->setParent(this);
    hospedeiro_->setGeometry(rect());
    hospedeiro_->show();
    connect(hospedeiro_, &Hospedeiro::regiaoMudou, this, &NotchPainel::atualizarForma);
    connect(hospedeiro_, &Hospedeiro::desenhoMudou, this, &NotchPainel::pedirForma);
    atualizarForma();
}

void NotchPainel::aplicarForma(AplicarForma aplicar) {
    aplicar_ = std::move(aplicar);
    atualizarForma();
}

void NotchPainel::recriarJanela() {
    if (!testAttribute(Qt::WA_WState_Created)) return;
    const bool visivel = isVisible();
    hide();
    destroy();
    // Showing makes the new window, with the same frame, and shapes it.
    if (visivel) show();
}

void NotchPainel::resizeEvent(QResizeEvent* e) {
    if (hospedeiro_) hospedeiro_->setGeometry(QRect(QPoint(), e->size()));
    atualizarForma();
}

void NotchPainel::showEvent(QShowEvent*) {
    // The window system's window exists from the first showing on.
    atualizarForma();
}

void NotchPainel::pedirForma() {
    formaPedida_ = true;
    update();
}

bool NotchPainel::event(QEvent* e) {
    // With the frame about to be painted: the spring steps more often than a slow paint comes,
    // and a shape ahead of the pixels shows clear ones, black where nothing blends them.
    if (e->type() == QEvent::UpdateRequest && formaPedida_) {
        formaPedida_ = false;
        atualizarForma();
    }
    return QWidget::event(e);
}

void NotchPainel::atualizarForma() {
    const QRegion entrada = hospedeiro_
                                ? hospedeiro_->regiaoDeEntrada().translated(hospedeiro_->pos())
                                : QRegion(rect());
    const QPainterPath desenho =
        hospedeiro_ ? hospedeiro_->desenho().translated(hospedeiro_->pos()) : QPainterPath();
    QWindow* janela = windowHandle();
    recortado_ = aplicar_ && janela && testAttribute(Qt::WA_WState_Created) &&
                 aplicar_(*janela, pixelsDe(entrada, devicePixelRatioF()),
                          pixelsDe(desenho, devicePixelRatioF()));
    entrada_ = recortado_ ? entrada & pixelsDe(desenho, 1) : entrada;
}

}  // namespace FeskNotch
