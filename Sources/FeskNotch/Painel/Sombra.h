#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace FeskNotch::Sombra {

// Paints the shadow (or glow) of `forma`: the shape in `cor`, blurred with a sigma of half the
// `raio`, moved by `deslocamento`. Blurred masks are kept per shape, so an unchanged view blurs
// once.
void desenhar(QPainter& p, const QPainterPath& forma, const QColor& cor, double raio,
              QPointF deslocamento = {});

}  // namespace FeskNotch::Sombra
