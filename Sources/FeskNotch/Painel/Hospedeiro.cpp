#include "FeskNotch/Painel/Hospedeiro.h"

#include <QResizeEvent>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/FormaDoNotch.h"
#include "FeskNotch/Painel/Raiz.h"

namespace FeskNotch {

Hospedeiro::Hospedeiro(Modelo& m, Geometria& g, QWidget* parent)
    : QWidget(parent), m_(m), g_(g), raiz_(new Raiz(m, g, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    raiz_->setMouseTracking(true);
    connect(&m_, &Modelo::mudou, this, &Hospedeiro::regiaoMudou);
    connect(raiz_, &Raiz::desenhoMudou, this, &Hospedeiro::desenhoMudou);
}

QRegion Hospedeiro::regiaoDeEntrada() const {
    if (m_.tela() != Tela::recolhido) return rect();
    // The outline the model asks for, not the one the spring is drawing on its way there.
    const QSizeF s = m_.tamanho(g_);
    const double largura = s.width() + 2 * Raiz::aba;
    const QRectF caixa((width() - largura) / 2, 0, largura, s.height());
    return QRegion(FormaDoNotch{m_.raio(g_), Raiz::aba}.path(caixa).toFillPolygon().toPolygon());
}

QPainterPath Hospedeiro::desenho() const {
    return raiz_->desenho().translated(raiz_->pos());
}

void Hospedeiro::resizeEvent(QResizeEvent* e) {
    raiz_->setGeometry(QRect(QPoint(), e->size()));
    emit regiaoMudou();
}

}  // namespace FeskNotch
