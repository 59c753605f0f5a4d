#include "FeskNotch/Painel/Soltar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Orbe.h"

namespace FeskNotch {

namespace {

constexpr double espaco = 6;

QFont fonteDoTitulo() {
    return Fontes::sistema(14, Fontes::seminegrito);
}
QFont fonteDaContagem() {
    return Fontes::sistema(13);
}

}  // namespace

Soltar::Soltar(Modelo& m, QWidget* parent)
    : QWidget(parent), m_(m), orbe_(new Orbe(m.alvoDoSoltar(), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_, &Modelo::alterouAlvoDoSoltar, this,
            [this] { orbe_->destaque(m_.alvoDoSoltar()); });
    connect(&m_, &Modelo::alterouArrastando, this, qOverload<>(&QWidget::update));
}

std::string Soltar::contagem(int arrastando) {
    return arrastando == 1 ? "1 item" : std::to_string(arrastando) + " itens";
}

double Soltar::topo() const {
    const double total = Orbe::lado + 2 * espaco + QFontMetricsF(fonteDoTitulo()).lineSpacing() +
                         espaco + QFontMetricsF(fonteDaContagem()).lineSpacing();
    return (height() - total) / 2;
}

void Soltar::resizeEvent(QResizeEvent*) {
    // The orb is placed by its disc's centre: its widget leaves room for the ripples.
    const QPointF centro(width() / 2.0, topo() + Orbe::lado / 2);
    orbe_->move((centro - orbe_->disco().center()).toPoint());
}

void Soltar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    double y = topo() + Orbe::lado + 2 * espaco;
    const double alturaDoTitulo = QFontMetricsF(fonteDoTitulo()).lineSpacing();
    p.setFont(fonteDoTitulo());
    p.setPen(Qt::white);
    p.drawText(QRectF(0, y, width(), alturaDoTitulo), Qt::AlignCenter | Qt::TextSingleLine,
               QStringLiteral("Solte para salvar"));
    y += alturaDoTitulo + espaco;
    p.setFont(fonteDaContagem());
    p.setPen(Color::apagado);
    p.drawText(QRectF(0, y, width(), QFontMetricsF(fonteDaContagem()).lineSpacing()),
               Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdString(contagem(m_.arrastando())));
}

}  // namespace FeskNotch
