#pragma once

#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace FeskTestes {

// A paint device that keeps, instead of pixels, each run of text drawn on it: what it says,
// where its baseline starts (in the device's coordinates), its font, its pen colour and whether
// it is drawn right to left. Shapes and images are ignored.
class GravadorDePintura : public QPaintDevice {
public:
    struct Texto {
        QString texto;
        QPointF origem;
        QFont fonte;
        QColor cor;
        bool daDireitaParaAEsquerda = false;
    };

    explicit GravadorDePintura(QSize tamanho);
    ~GravadorDePintura() override;

    // Renders `vista` with its children and returns the runs, in drawing order.
    static std::vector<Texto> gravar(QWidget& vista);

    std::vector<Texto> textos;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metrica) const override;

private:
    class Motor;
    QSize tamanho_;
    std::unique_ptr<Motor> motor_;
};

}  // namespace FeskTestes
