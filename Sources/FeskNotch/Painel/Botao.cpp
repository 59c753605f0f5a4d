#include "FeskNotch/Painel/Botao.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"

namespace FeskNotch {

namespace {

struct Medidas {
    double tamanhoDoTexto;
    double margem;
    int altura;
};

Medidas medidas(bool compacto) {
    return compacto ? Medidas{12, 10, 24} : Medidas{13, 16, 30};
}

}  // namespace

Botao::Botao(const QString& titulo, bool claro, bool compacto, QWidget* parent)
    : QAbstractButton(parent), claro_(claro), compacto_(compacto) {
    setText(titulo);
    setAccessibleName(titulo);
    setFocusPolicy(Qt::NoFocus);
    const Medidas m = medidas(compacto_);
    const double largura = QFontMetricsF(fonte()).horizontalAdvance(titulo) + 2 * m.margem;
    setFixedSize(static_cast<int>(std::ceil(largura)), m.altura);
}

QFont Botao::fonte() const {
    return Fontes::sistema(medidas(compacto_).tamanhoDoTexto, Fontes::seminegrito);
}

QColor Botao::corDoTexto() const {
    return claro_ ? QColor::fromRgbF(0.11f, 0.11f, 0.12f) : QColor(Qt::white);
}

QPainterPath Botao::capsula() const {
    QPainterPath caminho;
    const double r = height() / 2.0;
    caminho.addRoundedRect(QRectF(rect()), r, r);
    return caminho;
}

bool Botao::hitButton(const QPoint& pos) const {
    return capsula().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void Botao::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath forma = capsula();
    p.fillPath(forma, claro_ ? Color::cinza(0.8f) : Color::fraco);
    if (!claro_) {
        // The outline sits inside the capsule so its whole width shows.
        const QRectF dentro = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Color::branco(0.2), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(dentro, dentro.height() / 2, dentro.height() / 2);
    }
    p.setFont(fonte());
    p.setPen(corDoTexto());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace FeskNotch
