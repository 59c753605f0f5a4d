#pragma once

#include <QColor>
#include <QWidget>

namespace FeskNotch {

// A box of the settings: a rounded rectangle filled with one colour behind its children.
class Caixa : public QWidget {
    Q_OBJECT

public:
    Caixa(double raio, QColor cor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double raio_;
    QColor cor_;
};

}  // namespace FeskNotch
