#include "FeskNotch/Painel/PastaComSeta.h"

#include <QPainter>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

PastaComSeta::PastaComSeta(bool subindo, QWidget* parent) : QWidget(parent), subindo_(subindo) {
    setFixedSize(largura, altura);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PastaComSeta::subindo(bool valor) {
    if (subindo_ == valor) return;
    subindo_ = valor;
    update();
}

void PastaComSeta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPointF centro(width() / 2.0, height() / 2.0);
    Simbolos::desenhar(p, "folder.fill", Simbolos::caixa(centro, 13), Fontes::normal,
                       Color::destaque());
    Simbolos::desenhar(p, subindo_ ? "arrow.up" : "arrow.down",
                       Simbolos::caixa(centro + QPointF(0, 1), 6.5), Fontes::preto, Qt::white);
}

}  // namespace FeskNotch
