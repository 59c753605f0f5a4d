#pragma once

#include <QSizeF>
#include <QWidget>

namespace FeskNotch {

class Anel;
class Modelo;

// The collapsed panel's wings: a ring and the percentage while a transfer runs, a check mark (a
// warning mark for a failure) and the notice when one is shown, nothing when idle. Beside the notch
// they flank it in two 64-pt bands (`separados`); without a notch (`junto`) they sit side by side
// in the notch's rectangle, centred at the top of the widget.
class Asas : public QWidget {
    Q_OBJECT

public:
    Asas(Modelo& m, QSizeF notch, bool junto, QWidget* parent = nullptr);

    // What the two elements show now.
    enum class Lado { nada, anel, marca, andamento, aviso };
    Lado esquerdo() const;
    Lado direito() const;
    // The symbol beside the percentage: "checkmark", "arrow.up" or "arrow.down".
    const char* icone() const;
    // Centres of the two elements, in the widget.
    QPointF centroEsquerdo() const;
    QPointF centroDireito() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool transferindo() const;
    double larguraDireita() const;
    double larguraEsquerda() const;
    void atualizar();

    Modelo& m_;
    QSizeF notch_;
    bool junto_;
    Anel* anel_;
};

}  // namespace FeskNotch
