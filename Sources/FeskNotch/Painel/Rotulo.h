#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace FeskNotch {

// One line of plain text in a font and colour, shortened in the middle when it has less room
// than it needs.
class Rotulo : public QWidget {
    Q_OBJECT

public:
    Rotulo(const QString& texto, QFont fonte, QColor cor, QWidget* parent = nullptr);

    const QString& texto() const { return texto_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString texto_;
    QColor cor_;
};

}  // namespace FeskNotch
