#pragma once

#include <QWidget>
#include <algorithm>

#include "FeskNotch/Painel/Animacao.h"

namespace FeskNotch {

// The 15-pt progress ring: a faint track in the foreground colour and an accent arc that starts at
// the top and grows clockwise. The widget leaves room around the ring for the stroke.
class Anel : public QWidget {
    Q_OBJECT

public:
    static constexpr double lado = 15;
    static constexpr double linha = 2.6;
    static constexpr int tamanhoDoWidget = 18;

    // Starts at `fracao`; later changes move there in 0.35 s.
    explicit Anel(double fracao = 0, QWidget* parent = nullptr);

    void fracao(double valor) { fracao_.ir(std::clamp(valor, 0.0, 1.0)); }
    double fracao() const { return fracao_.alvo(); }
    void conferindo(bool valor);
    bool conferindo() const { return conferindo_; }

    QSize sizeHint() const override { return {tamanhoDoWidget, tamanhoDoWidget}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Animacao fracao_;
    bool conferindo_ = false;
};

}  // namespace FeskNotch
