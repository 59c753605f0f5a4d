#include "FeskNotch/Painel/Orbe.h"

#include <QPainter>
#include <cmath>

#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double ciclo = 14;
constexpr double onda = 2;
constexpr double balanco = 1.4;

}  // namespace

Orbe::Orbe(bool destaque, QWidget* parent) : QWidget(parent), destaque_(destaque) {
    setFixedSize(tamanhoDoWidget, tamanhoDoWidget);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    tempo_.setStartValue(0.0);
    tempo_.setEndValue(ciclo);
    tempo_.setDuration(static_cast<int>(ciclo * 1000));
    tempo_.setLoopCount(-1);
    connect(&tempo_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ondaC_, &Chave::alterouV, this, [this] {
        if (ondaC_.v() && Animacao::ligadas()) tempo_.start();
    });
}

void Orbe::destaque(bool valor) {
    if (destaque_ == valor) return;
    destaque_ = valor;
    update();
}

QRectF Orbe::disco() const {
    return {(width() - lado) / 2, (height() - lado) / 2, lado, lado};
}

void Orbe::showEvent(QShowEvent*) {
    ondaC_.v(true);
}

void Orbe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool ondulando = tempo_.state() == QAbstractAnimation::Running;
    const double t = ondulando ? tempo_.currentValue().toDouble() : 0;
    const bool primeiraVolta = tempo_.currentLoop() == 0;
    const QRectF d = disco();
    const QPointF centro = d.center();

    const QEasingCurve saida(QEasingCurve::OutQuad);
    for (int i = 0; i < 2; ++i) {
        // Each ring rests at the disc's edge until its delay has passed.
        const bool esperando = !ondulando || (primeiraVolta && t < i);
        const double e =
            esperando ? 0 : saida.valueForProgress(std::fmod(t - i + ciclo, onda) / onda);
        const double raio = lado / 2 * (1 + 0.6 * e);
        p.setPen(QPen(Color::comOpacidade(Color::destaque(), 0.8 * (1 - e)), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centro, raio, raio);
    }

    p.setBrush(Color::branco(destaque_ ? 0.16 : 0.12));
    p.setPen(destaque_ ? QPen(Color::destaque(), 1.5) : QPen(Color::branco(0.16), 1.0));
    p.drawEllipse(d);

    // Bobs between 1 (resting) and −2, easing in and out, back and forth.
    double deslocamento = 1;
    if (ondulando) {
        const double fase = std::fmod(t, 2 * balanco) / balanco;
        const double ida = fase <= 1 ? fase : 2 - fase;
        deslocamento = 1 - 3 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(ida);
    }
    Simbolos::desenhar(p, "arrow.up", Simbolos::caixa(centro + QPointF(0, deslocamento), 22),
                       Fontes::seminegrito, palette().color(QPalette::WindowText));
}

}  // namespace FeskNotch
