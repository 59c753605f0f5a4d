#include "FeskNotch/Painel/SimboloFeskNotch.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <cmath>

#include "FeskNotch/Painel/Sombra.h"

namespace FeskNotch {

namespace {

QLinearGradient deCimaParaBaixo(const QRectF& r, QColor cima, QColor baixo) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, cima);
    g.setColorAt(1, baixo);
    return g;
}

QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

QPainterPath pilula(const QRectF& r, double raio) {
    QPainterPath p;
    p.addRoundedRect(r, raio, raio);
    return p;
}

}  // namespace

SimboloFeskNotch::SimboloFeskNotch(double altura, QWidget* parent)
    : QWidget(parent), altura_(altura) {
    const int lado = static_cast<int>(std::ceil(altura));
    setFixedSize(lado, lado);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SimboloFeskNotch::desenhar(QPainter& p, QPointF origem, double x) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origem);
    const double k = 0.78 * x / 64;
    const QRectF quadrado(0, 0, x, x);
    const double raio = 14.5 * x / 64;
    p.fillPath(pilula(quadrado, raio),
               deCimaParaBaixo(quadrado, rgb(0.227, 0.227, 0.235), rgb(0.11, 0.11, 0.118)));

    // The 64k × 38k group, centred in the square.
    p.translate((x - 64 * k) / 2, (x - 38 * k) / 2);
    const QRectF atras(18 * k, 16 * k, 46 * k, 22 * k);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(0.557, 0.553, 0.541), 3.4 * k));
    p.drawPath(pilula(atras, 11 * k));

    const QRectF frente(0, 0, 46 * k, 22 * k);
    const QPainterPath pilulaDaFrente = pilula(frente, 11 * k);
    Sombra::desenhar(p, pilulaDaFrente, QColor::fromRgbF(0, 0, 0, 0.3f), 1.4 * k, {0, 1.2 * k});
    p.fillPath(pilulaDaFrente,
               deCimaParaBaixo(frente, rgb(0.949, 0.949, 0.941), rgb(0.788, 0.788, 0.776)));
    p.setPen(QPen(rgb(0.11, 0.11, 0.118), std::max(0.5, 0.45 * k)));
    p.drawPath(pilulaDaFrente);

    const QRectF ponto(32 * k, 8 * k, 6 * k, 6 * k);
    p.setPen(Qt::NoPen);
    p.setBrush(deCimaParaBaixo(ponto, rgb(0.235, 0.235, 0.231), rgb(0.086, 0.086, 0.086)));
    p.drawEllipse(ponto);
    p.restore();
}

void SimboloFeskNotch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    desenhar(p, {0, 0}, altura_);
}

}  // namespace FeskNotch
