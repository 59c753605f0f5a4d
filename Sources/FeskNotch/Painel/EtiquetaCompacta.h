#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string_view>

namespace FeskNotch::EtiquetaCompacta {

// The compact icon-and-title label: the symbol in 10 pt bold, 4 pt, then the title in `fonte`.
double largura(const QFont& fonte, const QString& titulo);

// Draws the label in `caixa`, centred vertically and placed by `alinhamento` (left or right).
void desenhar(QPainter& p, const QRectF& caixa, Qt::Alignment alinhamento, std::string_view icone,
              const QString& titulo, const QFont& fonte, const QColor& cor);

}  // namespace FeskNotch::EtiquetaCompacta
