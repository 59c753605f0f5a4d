#include "FeskNotch/Painel/Rotulo.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace FeskNotch {

Rotulo::Rotulo(const QString& texto, QFont fonte, QColor cor, QWidget* parent)
    : QWidget(parent), texto_(texto), cor_(cor) {
    setFont(fonte);
    setAccessibleName(texto);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize Rotulo::sizeHint() const {
    const QFontMetricsF medida(font());
    return {static_cast<int>(std::ceil(medida.horizontalAdvance(texto_))),
            static_cast<int>(std::ceil(medida.height()))};
}

QSize Rotulo::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void Rotulo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(cor_);
    const QString visivel = QFontMetricsF(font()).elidedText(texto_, Qt::ElideMiddle, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, visivel);
}

}  // namespace FeskNotch
