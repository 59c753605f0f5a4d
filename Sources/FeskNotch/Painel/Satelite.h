#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>
#include <functional>

#include "FeskNotch/Painel/Chave.h"

#include <QMenu>

namespace FeskNotch {

// One 44-pt round button floating beside the open panel. It takes presses only inside its
// circle; the rest of the widget (room for the shadow) lets them through to the parent.
class Satelite : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double lado = 44;
    // Room around the circle for its shadow.
    static constexpr int margem = 16;

    // Paints the icon centred in the given 44-pt square.
    using Icone = std::function<void(QPainter&, const QRectF&)>;

    Satelite(const QString& ajuda, Icone icone, QWidget* parent = nullptr);

    void marcado(bool valor);
    bool marcado() const { return marcado_; }
    void ponto(bool valor);
    bool ponto() const { return ponto_; }
    // Opened on a secondary click inside the circle.
    void menu(QMenu* menu) { menu_ = menu; }
    const Chave& sobre() const { return sobre_; }

    // Places the circle's centre at `centro` (in the parent), drawn at `escala` and `opacidade`.
    void colocar(QPointF centro, double escala, double opacidade);
    // The circle's centre and radius in the widget.
    QPointF centro() const { return centro_; }
    double raio() const { return lado / 2 * escala_; }
    // What the face covers, in the widget: the circle, and the notice dot where it pokes out.
    QPainterPath forma() const;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool dentro(QPointF pos) const;
    // From the face's coordinates (its 44-pt square centred on the origin) to the widget's.
    QTransform naFace() const;

    Icone icone_;
    bool marcado_ = false;
    bool ponto_ = false;
    Chave sobre_{false};
    QPointer<QMenu> menu_;
    QPointF centro_;
    double escala_ = 1;
    double opacidade_ = 1;
};

}  // namespace FeskNotch
