#pragma once

#include <QTimer>
#include <QWidget>

namespace FeskNotch {

// The small indeterminate progress spinner: twelve spokes fading round, turning while shown
// (still when animations are off).
class Girador : public QWidget {
    Q_OBJECT

public:
    // `lado` is the spinner's size in points, its box square.
    explicit Girador(double lado, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer passo_;
    int fase_ = 0;
};

}  // namespace FeskNotch
