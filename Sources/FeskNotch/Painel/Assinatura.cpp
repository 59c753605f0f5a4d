#include "FeskNotch/Painel/Assinatura.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/SimboloFeskNotch.h"

namespace FeskNotch {

namespace {

QFont fonteDe(int peso) {
    QFont fonte = Fontes::urbanist(16, peso);
    fonte.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return fonte;
}

const QString fesk = QStringLiteral("fesk");
const QString notch = QStringLiteral(".notch");

}  // namespace

Assinatura::Assinatura(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("fesk.notch"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize Assinatura::sizeHint() const {
    const QFontMetricsF pesada(fonteDe(Fontes::pesado));
    const QFontMetricsF leve(fonteDe(Fontes::leve));
    const double largura =
        simbolo + espaco + pesada.horizontalAdvance(fesk) + leve.horizontalAdvance(notch);
    const double altura = std::max({simbolo, pesada.height(), leve.height()});
    return {static_cast<int>(std::ceil(largura)), static_cast<int>(std::ceil(altura))};
}

void Assinatura::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double meio = height() / 2.0;
    SimboloFeskNotch::desenhar(p, {0, meio - simbolo / 2}, simbolo);
    const QFont pesada = fonteDe(Fontes::pesado);
    const QFont leve = fonteDe(Fontes::leve);
    // Both runs on one baseline, centred on the row as the taller of the two.
    const QFontMetricsF medida(pesada);
    const double linhaDeBase = meio + (medida.ascent() - medida.descent()) / 2;
    double x = simbolo + espaco;
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(pesada);
    p.drawText(QPointF(x, linhaDeBase), fesk);
    x += medida.horizontalAdvance(fesk);
    p.setFont(leve);
    p.drawText(QPointF(x, linhaDeBase), notch);
}

}  // namespace FeskNotch
