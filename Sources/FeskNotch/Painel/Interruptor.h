#pragma once

#include <QAbstractButton>

namespace FeskNotch {

// A small painted switch (26 × 15): a knob on a track, the accent behind it when on. It shows
// the state it is given and only reports clicks; whoever owns the state decides the new one.
class Interruptor : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int largura = 26;
    static constexpr int altura = 15;

    Interruptor(bool ligado, const QString& titulo, QWidget* parent = nullptr);

    bool ligado() const { return ligado_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool ligado_;
};

}  // namespace FeskNotch
