#include "FeskNotch/Painel/Hospedeiro.h"

#include <QResizeEvent>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Raiz.h"

namespace FeskNotch {

Hospedeiro::Hospedeiro(Modelo& m, Geometria& g, QWidget* parent)
    : QWidget(parent), m_(m), raiz_(new Raiz(m, g, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    raiz_->setMouseTracking(true);
    connect(&m_, &Modelo::mudou, this, &Hospedeiro::regiaoMudou);
}

QRegion Hospedeiro::regiaoDeEntrada() const {
    if (m_.tela() != Tela::recolhido) return rect();
    return QRegion(raiz_->areaDeToque().toFillPolygon().toPolygon()).translated(raiz_->pos());
}

void Hospedeiro::resizeEvent(QResizeEvent* e) {
    raiz_->setGeometry(QRect(QPoint(), e->size()));
    emit regiaoMudou();
}

}  // namespace FeskNotch
