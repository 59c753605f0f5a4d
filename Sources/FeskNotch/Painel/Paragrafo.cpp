#include "FeskNotch/Painel/Paragrafo.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace FeskNotch::Paragrafo {

QStringList linhas(const QString& original, const QFont& fonte, double largura, int maximo) {
    // A line break in the text is kept as one.
    QString texto = original;
    texto.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(texto, fonte);
    QTextOption opcao;
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcao);
    layout.beginLayout();
    QStringList saida;
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
        linha.setLineWidth(std::max(0.0, largura));
        if (maximo > 0 && saida.size() == maximo - 1) {
            // The last line allowed takes the rest of the text, cut at the end.
            const QString resto = texto.mid(linha.textStart());
            saida << QFontMetricsF(fonte).elidedText(resto.trimmed(), Qt::ElideRight, largura);
            break;
        }
        saida << texto.mid(linha.textStart(), linha.textLength()).trimmed();
    }
    layout.endLayout();
    return saida;
}

double altura(const QStringList& linhas, const QFont& fonte) {
    return linhas.size() * QFontMetricsF(fonte).lineSpacing();
}

void desenhar(QPainter& p, const QRectF& caixa, const QStringList& linhas, const QFont& fonte,
              Qt::Alignment alinhamento) {
    p.setFont(fonte);
    const double passo = QFontMetricsF(fonte).lineSpacing();
    double y = caixa.top();
    for (const QString& linha : linhas) {
        p.drawText(QRectF(caixa.left(), y, caixa.width(), passo),
                   (alinhamento & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                   linha);
        y += passo;
    }
}

}  // namespace FeskNotch::Paragrafo
