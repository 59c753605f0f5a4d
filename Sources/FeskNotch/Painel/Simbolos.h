#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string_view>

namespace FeskNotch::Simbolos {

// The square a symbol of font size `tamanho` takes, centred on `centro`.
QRectF caixa(QPointF centro, double tamanho);

// Draws the symbol `nome` ("checkmark", "arrow.up", "gearshape.fill", ...) inside the square
// `caixa`, its strokes as heavy as `peso`; names it does not know draw nothing.
void desenhar(QPainter& p, std::string_view nome, const QRectF& caixa, int peso, const QColor& cor);

// Whether `nome` is a symbol it draws.
bool conhece(std::string_view nome);

}  // namespace FeskNotch::Simbolos
