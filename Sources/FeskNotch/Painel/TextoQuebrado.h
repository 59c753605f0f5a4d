#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace FeskNotch {

// Plain text wrapped over the lines it needs at the width it is given (at most `maximo` when
// above 0, the last one then ending in "…"); as tall as those lines.
class TextoQuebrado : public QWidget {
    Q_OBJECT

public:
    TextoQuebrado(const QString& texto, QFont fonte, QColor cor, int maximo = 0,
                  QWidget* parent = nullptr);

    const QString& texto() const { return texto_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largura) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString texto_;
    QColor cor_;
    int maximo_;
};

}  // namespace FeskNotch
