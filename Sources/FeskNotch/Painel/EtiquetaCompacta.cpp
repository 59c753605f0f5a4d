#include "FeskNotch/Painel/EtiquetaCompacta.h"

#include <QFontMetricsF>

#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch::EtiquetaCompacta {

namespace {

constexpr double tamanhoDoIcone = 10;
constexpr double espaco = 4;

}  // namespace

double largura(const QFont& fonte, const QString& titulo) {
    return tamanhoDoIcone + espaco + QFontMetricsF(fonte).horizontalAdvance(titulo);
}

void desenhar(QPainter& p, const QRectF& caixa, Qt::Alignment alinhamento, std::string_view icone,
              const QString& titulo, const QFont& fonte, const QColor& cor) {
    const double total = largura(fonte, titulo);
    const double inicio = alinhamento & Qt::AlignRight ? caixa.right() - total : caixa.left();
    const double meio = caixa.center().y();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Simbolos::desenhar(p, icone,
                       Simbolos::caixa({inicio + tamanhoDoIcone / 2, meio}, tamanhoDoIcone),
                       Fontes::negrito, cor);
    p.setFont(fonte);
    p.setPen(cor);
    const double texto = inicio + tamanhoDoIcone + espaco;
    p.drawText(QRectF(texto, caixa.top(), caixa.right() - texto, caixa.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titulo);
    p.restore();
}

}  // namespace FeskNotch::EtiquetaCompacta
