#pragma once

#include <QAbstractButton>
#include <QPainterPath>

namespace FeskNotch {

// The capsule text button of the screens: light (dark text on light grey) or dark (white text on
// a faint fill with a thin outline), normal or compact. Only the capsule takes presses; one
// action per click through `clicked`.
class Botao : public QAbstractButton {
    Q_OBJECT

public:
    Botao(const QString& titulo, bool claro, bool compacto, QWidget* parent = nullptr);

    bool claro() const { return claro_; }
    bool compacto() const { return compacto_; }
    QFont fonte() const;
    QColor corDoTexto() const;
    QPainterPath capsula() const;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent*) override;

private:
    bool claro_;
    bool compacto_;
};

}  // namespace FeskNotch
