#include "FeskNotch/Painel/Transicao.h"

#include <QPainter>
#include <QWidget>

#include "FeskNotch/Painel/Animacao.h"

namespace FeskNotch {

namespace {

constexpr double escalaInicial = 0.96;

}  // namespace

Transicao::Transicao(bool entrando, double topo, QWidget& vista)
    : QGraphicsEffect(&vista), topo_(topo) {
    passo_.setStartValue(entrando ? 0.0 : 1.0);
    passo_.setEndValue(entrando ? 1.0 : 0.0);
    passo_.setDuration(duracaoDaMola);
    passo_.setEasingCurve(molaDoNotch());
    connect(&passo_, &QVariantAnimation::valueChanged, this, &QGraphicsEffect::update);
    // Queued: the end removes this effect, whose animation is still emitting.
    connect(
        &passo_, &QVariantAnimation::finished, &vista,
        [entrando, alvo = &vista] {
            if (entrando) {
                alvo->setGraphicsEffect(nullptr);
            } else {
                alvo->deleteLater();
            }
        },
        Qt::QueuedConnection);
    vista.setGraphicsEffect(this);
    passo_.start();
}

void Transicao::entrar(QWidget& vista, double topo) {
    new Transicao(true, topo, vista);
}

void Transicao::sair(QWidget& vista, double topo) {
    vista.setAttribute(Qt::WA_TransparentForMouseEvents);
    new Transicao(false, topo, vista);
}

void Transicao::draw(QPainter* p) {
    const double t = valor();
    if (t <= 0) return;
    QPoint deslocamento;
    const QPixmap imagem = sourcePixmap(Qt::LogicalCoordinates, &deslocamento, NoPad);
    const double escala = escalaInicial + (1 - escalaInicial) * t;
    p->save();
    p->setOpacity(p->opacity() * t);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF ancora(sourceBoundingRect(Qt::LogicalCoordinates).center().x(), topo_);
    p->translate(ancora);
    p->scale(escala, escala);
    p->translate(-ancora);
    p->drawPixmap(deslocamento, imagem);
    p->restore();
}

}  // namespace FeskNotch
