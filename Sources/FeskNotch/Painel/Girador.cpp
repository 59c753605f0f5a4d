#include "FeskNotch/Painel/Girador.h"

#include <QPainter>
#include <cmath>

#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Painel/Cores.h"

namespace FeskNotch {

namespace {

constexpr int raios = 12;

}  // namespace

Girador::Girador(double lado, QWidget* parent) : QWidget(parent) {
    const int l = static_cast<int>(std::ceil(lado));
    setFixedSize(l, l);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    passo_.setInterval(1000 / raios);
    connect(&passo_, &QTimer::timeout, this, [this] {
        fase_ = (fase_ + 1) % raios;
        update();
    });
}

void Girador::showEvent(QShowEvent*) {
    if (Animacao::ligadas()) passo_.start();
}

void Girador::hideEvent(QHideEvent*) {
    passo_.stop();
}

void Girador::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = width() / 2.0;
    p.translate(r, r);
    const double largura = std::max(1.0, r * 0.2);
    for (int i = 0; i < raios; ++i) {
        // The spoke at the phase is brightest; the ones behind it fade.
        const int atras = (fase_ - i + raios) % raios;
        QPen caneta(Color::branco(1.0 - 0.75 * atras / (raios - 1)), largura, Qt::SolidLine,
                    Qt::RoundCap);
        p.setPen(caneta);
        const double angulo = 2 * M_PI * i / raios;
        const QPointF direcao(std::sin(angulo), -std::cos(angulo));
        p.drawLine(direcao * (r * 0.5), direcao * (r - largura / 2));
    }
}

}  // namespace FeskNotch
