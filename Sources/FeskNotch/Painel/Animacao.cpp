#include "FeskNotch/Painel/Animacao.h"

#include <cmath>
#include <numbers>

namespace FeskNotch {

namespace {

bool animacoesLigadas = true;

qreal mola(qreal progresso) {
    if (progresso >= 1) return 1;
    const double t = 0.6 * progresso;
    const double omega = 2 * std::numbers::pi / 0.38;
    return 1 - (1 + omega * t) * std::exp(-omega * t);
}

}  // namespace

QEasingCurve molaDoNotch() {
    QEasingCurve curva;
    curva.setCustomType(mola);
    return curva;
}

Animacao::Animacao(double inicial, int milissegundos, QEasingCurve curva, QObject* parent)
    : QObject(parent), valor_(inicial), alvo_(inicial) {
    animacao_.setDuration(milissegundos);
    animacao_.setEasingCurve(curva);
    connect(&animacao_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        valor_ = v.toDouble();
        emit mudou();
    });
}

void Animacao::ir(double alvo) {
    if (alvo == alvo_ && (animacao_.state() == QAbstractAnimation::Running || valor_ == alvo))
        return;
    alvo_ = alvo;
    animacao_.stop();
    if (!animacoesLigadas) {
        valor_ = alvo;
        emit mudou();
        return;
    }
    animacao_.setStartValue(valor_);
    animacao_.setEndValue(alvo);
    animacao_.start();
}

void Animacao::definir(double valor) {
    animacao_.stop();
    alvo_ = valor;
    valor_ = valor;
    emit mudou();
}

bool Animacao::ligadas() {
    return animacoesLigadas;
}

void Animacao::ligadas(bool sim) {
    animacoesLigadas = sim;
}

}  // namespace FeskNotch
