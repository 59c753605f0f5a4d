#include "FeskNotch/Painel/Salvar.h"

#include <QFontMetricsF>
#include <QPainter>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Paragrafo.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double circulo = 48;
constexpr double espaco = 6;

}  // namespace

Salvar::Salvar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Salvar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont fonteDoTitulo = Fontes::sistema(14, Fontes::seminegrito);
    const QFont fonteDoTexto = Fontes::sistema(12);
    const QStringList texto = Paragrafo::linhas(
        QStringLiteral("Pastas, cartões ou arquivos soltos. Vários de uma vez entram na fila."),
        fonteDoTexto, width());
    const double alturaDoTitulo = QFontMetricsF(fonteDoTitulo).lineSpacing();
    const double total = circulo + espaco + espaco + alturaDoTitulo + espaco +
                         Paragrafo::altura(texto, fonteDoTexto);
    double y = (height() - total) / 2;

    const QRectF disco(width() / 2.0 - circulo / 2, y, circulo, circulo);
    p.setPen(Qt::NoPen);
    p.setBrush(Color::fraco);
    p.drawEllipse(disco);
    Simbolos::desenhar(p, "arrow.up.to.line", Simbolos::caixa(disco.center(), 18),
                       Fontes::seminegrito, Qt::white);
    y += circulo + 2 * espaco;

    p.setPen(Qt::white);
    Paragrafo::desenhar(p, QRectF(0, y, width(), alturaDoTitulo),
                        {QStringLiteral("Arraste uma pasta até aqui")}, fonteDoTitulo,
                        Qt::AlignHCenter);
    y += alturaDoTitulo + espaco;
    p.setPen(Color::apagado);
    Paragrafo::desenhar(p, QRectF(0, y, width(), height() - y), texto, fonteDoTexto,
                        Qt::AlignHCenter);
}

}  // namespace FeskNotch
