#include "GravadorDePintura.h"

#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

namespace FeskTestes {

class GravadorDePintura::Motor : public QPaintEngine {
public:
    explicit Motor(GravadorDePintura& dono) : QPaintEngine(AllFeatures), dono_(dono) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& estado) override {
        if (estado.state() & DirtyPen) caneta_ = estado.pen();
        if (estado.state() & DirtyTransform) transformacao_ = estado.transform();
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        dono_.textos.push_back({item.text(), transformacao_.map(p), item.font(), caneta_.color(),
                                item.renderFlags().testFlag(QTextItem::RightToLeft)});
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

private:
    GravadorDePintura& dono_;
    QPen caneta_;
    QTransform transformacao_;
};

GravadorDePintura::GravadorDePintura(QSize tamanho)
    : tamanho_(tamanho), motor_(std::make_unique<Motor>(*this)) {}

GravadorDePintura::~GravadorDePintura() = default;

std::vector<GravadorDePintura::Texto> GravadorDePintura::gravar(QWidget& vista) {
    GravadorDePintura gravador(vista.size());
    vista.render(&gravador, QPoint(), QRegion(), QWidget::DrawChildren);
    return gravador.textos;
}

QPaintEngine* GravadorDePintura::paintEngine() const {
    return motor_.get();
}

int GravadorDePintura::metric(PaintDeviceMetric metrica) const {
    switch (metrica) {
        case PdmWidth:
            return tamanho_.width();
        case PdmHeight:
            return tamanho_.height();
        case PdmWidthMM:
            return tamanho_.width() * 254 / 960;
        case PdmHeightMM:
            return tamanho_.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
    }
}

}  // namespace FeskTestes
