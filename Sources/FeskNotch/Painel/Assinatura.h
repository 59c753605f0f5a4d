#pragma once

#include <QWidget>

namespace FeskNotch {

// The settings screen's header: the symbol and the name "fesk.notch" in Urbanist.
class Assinatura : public QWidget {
    Q_OBJECT

public:
    static constexpr double simbolo = 18;
    static constexpr double espaco = 7;

    explicit Assinatura(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace FeskNotch
