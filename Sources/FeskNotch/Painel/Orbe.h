#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include "FeskNotch/Painel/Chave.h"

namespace FeskNotch {

// The drop orb: a 54-pt disc with an up arrow that bobs and two rings rippling out of it; lit in
// the accent colour while a drag hovers. The widget is wider than the disc by the room the rings
// grow into (to 1.6 times the disc), so callers place it by its centre.
class Orbe : public QWidget {
    Q_OBJECT

public:
    static constexpr double lado = 54;
    static constexpr int tamanhoDoWidget = 88;

    explicit Orbe(bool destaque, QWidget* parent = nullptr);

    bool destaque() const { return destaque_; }
    void destaque(bool valor);
    const Chave& ondaC() const { return ondaC_; }
    // The disc's square in the widget.
    QRectF disco() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    bool destaque_;
    Chave ondaC_{false};
    // Seconds since the wave started, over a 14-s cycle that both rhythms (2 s and 2 × 1.4 s)
    // divide.
    QVariantAnimation tempo_;
};

}  // namespace FeskNotch
