#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace FeskNotch::Paragrafo {

// `texto` broken into the lines it takes at `largura`, plain (no markup). With `maximo` above 0,
// the lines stop there and the last one ends in "…" when the text went on.
QStringList linhas(const QString& texto, const QFont& fonte, double largura, int maximo = 0);

// The height those lines take.
double altura(const QStringList& linhas, const QFont& fonte);

// Draws the lines from the top of `caixa`, each aligned by `alinhamento` (left, centre or right).
void desenhar(QPainter& p, const QRectF& caixa, const QStringList& linhas, const QFont& fonte,
              Qt::Alignment alinhamento);

}  // namespace FeskNotch::Paragrafo
