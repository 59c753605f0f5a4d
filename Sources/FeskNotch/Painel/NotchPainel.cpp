#include "FeskNotch/Painel/NotchPainel.h"

#include <QResizeEvent>

#include "FeskNotch/Painel/Hospedeiro.h"

namespace FeskNotch {

NotchPainel::NotchPainel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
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
    connect(hospedeiro_, &Hospedeiro::regiaoMudou, this, &NotchPainel::atualizarEntrada);
    atualizarEntrada();
}

void NotchPainel::aplicarEntrada(AplicarEntrada aplicar) {
    aplicar_ = std::move(aplicar);
    atualizarEntrada();
}

void NotchPainel::resizeEvent(QResizeEvent* e) {
    if (hospedeiro_) hospedeiro_->setGeometry(QRect(QPoint(), e->size()));
    atualizarEntrada();
}

void NotchPainel::showEvent(QShowEvent*) {
    // The window system's window exists from the first showing on.
    atualizarEntrada();
}

void NotchPainel::atualizarEntrada() {
    entrada_ = hospedeiro_ ? hospedeiro_->regiaoDeEntrada().translated(hospedeiro_->pos())
                           : QRegion(rect());
    if (aplicar_ && testAttribute(Qt::WA_WState_Created)) aplicar_(*this, entrada_);
}

}  // namespace FeskNotch
