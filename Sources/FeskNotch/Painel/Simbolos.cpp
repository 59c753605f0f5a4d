#include "FeskNotch/Painel/Simbolos.h"

#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

namespace FeskNotch::Simbolos {

namespace {

// Each symbol is drawn in a unit square centred on the origin (y down): strokes of width `traco`
// stay inside it, and so do fills.
struct Forma {
    QPainterPath tracos;
    QPainterPath preenchida;
};

void cabeca(QPainterPath& p, QPointF ponta, QPointF direcao, double comprimento) {
    const double angulo = std::atan2(direcao.y(), direcao.x());
    for (const double lado : {-1.0, 1.0}) {
        const double a = angulo + std::numbers::pi + lado * 0.8;
        p.moveTo(ponta + comprimento * QPointF(std::cos(a), std::sin(a)));
        p.lineTo(ponta);
    }
}

QPainterPath pasta() {
    QPainterPath p;
    p.moveTo(-0.44, 0.3);
    p.lineTo(-0.44, -0.3);
    p.lineTo(-0.12, -0.3);
    p.lineTo(-0.04, -0.2);
    p.lineTo(0.44, -0.2);
    p.lineTo(0.44, 0.3);
    p.closeSubpath();
    return p;
}

using Desenho = std::function<Forma(double traco)>;

const std::map<std::string, Desenho, std::less<>>& desenhos() {
    static const std::map<std::string, Desenho, std::less<>> todos = {
        {"checkmark",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2;
             f.tracos.moveTo(-m, 0.02);
             f.tracos.lineTo(-0.13, m - 0.12);
             f.tracos.lineTo(m, -m + 0.1);
             return f;
         }},
        {"arrow.up",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2;
             f.tracos.moveTo(0, m);
             f.tracos.lineTo(0, -m);
             cabeca(f.tracos, {0, -m}, {0, -1}, 0.44);
             return f;
         }},
        {"arrow.down",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2;
             f.tracos.moveTo(0, -m);
             f.tracos.lineTo(0, m);
             cabeca(f.tracos, {0, m}, {0, 1}, 0.44);
             return f;
         }},
        {"arrow.up.to.line",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2;
             f.tracos.moveTo(-0.36, -m);
             f.tracos.lineTo(0.36, -m);
             f.tracos.moveTo(0, m);
             f.tracos.lineTo(0, -m + 0.24);
             cabeca(f.tracos, {0, -m + 0.24}, {0, -1}, 0.36);
             return f;
         }},
        {"arrow.clockwise",
         [](double) {
             Forma f;
             const double r = 0.36;
             const QRectF circulo(-r, -r, 2 * r, 2 * r);
             f.tracos.arcMoveTo(circulo, 240);
             f.tracos.arcTo(circulo, 240, -300);
             const double fim = -60 * std::numbers::pi / 180;
             const QPointF ponta(r * std::cos(fim), -r * std::sin(fim));
             cabeca(f.tracos, ponta, {std::sin(fim), std::cos(fim)}, 0.26);
             return f;
         }},
        {"gearshape.fill",
         [](double) {
             Forma f;
             const int dentes = 8;
             QPolygonF contorno;
             for (int i = 0; i < dentes * 4; ++i) {
                 const double a = (i - 0.5) * std::numbers::pi * 2 / (dentes * 4);
                 const double raio = (i % 4 == 0 || i % 4 == 1) ? 0.5 : 0.38;
                 contorno << QPointF(raio * std::cos(a), raio * std::sin(a));
             }
             f.preenchida.addPolygon(contorno);
             f.preenchida.closeSubpath();
             f.preenchida.addEllipse(QPointF(0, 0), 0.15, 0.15);
             f.preenchida.setFillRule(Qt::OddEvenFill);
             return f;
         }},
        {"folder",
         [](double) {
             return Forma{pasta(), {}};
         }},
        {"folder.fill",
         [](double) {
             return Forma{{}, pasta()};
         }},
        {"pause.fill",
         [](double) {
             Forma f;
             f.preenchida.addRoundedRect(QRectF(-0.32, -0.4, 0.22, 0.8), 0.06, 0.06);
             f.preenchida.addRoundedRect(QRectF(0.1, -0.4, 0.22, 0.8), 0.06, 0.06);
             return f;
         }},
        {"play.fill",
         [](double) {
             Forma f;
             f.preenchida.addPolygon(QPolygonF({{-0.3, -0.42}, {0.42, 0}, {-0.3, 0.42}}));
             f.preenchida.closeSubpath();
             return f;
         }},
        {"xmark",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2 - 0.06;
             f.tracos.moveTo(-m, -m);
             f.tracos.lineTo(m, m);
             f.tracos.moveTo(m, -m);
             f.tracos.lineTo(-m, m);
             return f;
         }},
        {"magnifyingglass",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2;
             f.tracos.addEllipse(QPointF(-0.09, -0.09), 0.3, 0.3);
             f.tracos.moveTo(0.13, 0.13);
             f.tracos.lineTo(m, m);
             return f;
         }},
        {"exclamationmark.triangle",
         [](double t) {
             Forma f;
             const double m = 0.5 - t / 2;
             f.tracos.moveTo(0, -m + 0.04);
             f.tracos.lineTo(m, m - 0.08);
             f.tracos.lineTo(-m, m - 0.08);
             f.tracos.closeSubpath();
             f.tracos.moveTo(0, -0.12);
             f.tracos.lineTo(0, 0.1);
             f.preenchida.addEllipse(QPointF(0, 0.24), t * 0.6, t * 0.6);
             return f;
         }},
    };
    return todos;
}

}  // namespace

QRectF caixa(QPointF centro, double tamanho) {
    return {centro.x() - tamanho / 2, centro.y() - tamanho / 2, tamanho, tamanho};
}

bool conhece(std::string_view nome) {
    return desenhos().contains(nome);
}

void desenhar(QPainter& p, std::string_view nome, const QRectF& caixa, int peso,
              const QColor& cor) {
    const auto desenho = desenhos().find(nome);
    if (desenho == desenhos().end()) return;
    // Strokes in units of the square: 0.07 at regular weight, 0.12 at black.
    const double traco = 0.07 + (std::clamp(peso, 100, 900) - 400) * 0.0001;
    const Forma forma = desenho->second(traco);
    const double lado = std::min(caixa.width(), caixa.height());
    QTransform t;
    t.translate(caixa.center().x(), caixa.center().y());
    t.scale(lado, lado);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!forma.preenchida.isEmpty()) p.fillPath(t.map(forma.preenchida), cor);
    if (!forma.tracos.isEmpty()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(cor, traco * lado, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(t.map(forma.tracos));
    }
    p.restore();
}

}  // namespace FeskNotch::Simbolos
