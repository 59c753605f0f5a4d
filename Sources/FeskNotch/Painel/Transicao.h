#pragma once

#include <QGraphicsEffect>
#include <QVariantAnimation>

namespace FeskNotch {

// The change between two open screens: the view entering grows from 0.96 of its size about its
// top centre (`topo` points down from its top edge) while it fades in, the one leaving does the
// reverse; both move with the panel's spring. Removes itself from the view it entered with; the
// leaving view is deleted at the end.
class Transicao : public QGraphicsEffect {
    Q_OBJECT

public:
    static void entrar(QWidget& vista, double topo);
    static void sair(QWidget& vista, double topo);

    // 0 hidden, 1 shown in full.
    double valor() const { return passo_.currentValue().toDouble(); }

protected:
    void draw(QPainter* p) override;

private:
    Transicao(bool entrando, double topo, QWidget& vista);

    double topo_;
    QVariantAnimation passo_;
};

}  // namespace FeskNotch
