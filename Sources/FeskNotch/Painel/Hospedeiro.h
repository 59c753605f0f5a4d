#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace FeskNotch {

class Geometria;
class Modelo;
class Raiz;

// The one child of a notch panel: holds the panel's root view over the whole window and knows
// where the window takes the pointer.
class Hospedeiro : public QWidget {
    Q_OBJECT

public:
    Hospedeiro(Modelo& m, Geometria& g, QWidget* parent = nullptr);

    Raiz& raiz() { return *raiz_; }

    // Where presses land, in the widget: the collapsed outline at the model's size, else the
    // whole window (the root view's background closes an open panel, and the satellites sit in
    // its margin).
    QRegion regiaoDeEntrada() const;
    // What the window shows where nothing blends its transparent pixels, in the widget: the
    // outline as the spring draws it and the satellites.
    QPainterPath desenho() const;

signals:
    void regiaoMudou();
    // `desenho` may have changed (on every frame of the spring).
    void desenhoMudou();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Modelo& m_;
    Geometria& g_;
    Raiz* raiz_;
};

}  // namespace FeskNotch
