#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include "FeskNotch/Modelo/Tela.h"
#include "FeskNotch/Painel/Animacao.h"

namespace FeskNotch {

class Asas;
class Geometria;
class Modelo;
class Satelites;

// The root view of a notch panel: the black outline hanging from the middle of the top edge with
// its shadow, the current screen's content clipped to it, the wings straight on the menu bar when
// the panel blends into it, the satellites beside it, and the drop target of the whole window.
// Presses no child takes land here: on the open panel's notch strip they collapse it, inside the
// collapsed outline they open it, elsewhere they collapse an open panel (the drop screen stays).
class Raiz : public QWidget {
    Q_OBJECT

public:
    static constexpr double aba = 8;

    Raiz(Modelo& m, Geometria& g, QWidget* parent = nullptr);

    // The content of the current screen, as the outline frames it (its width without the flaps,
    // its full height); built from the model and the geometry alone.
    static QWidget* conteudo(Modelo& m, Geometria& g, QWidget* parent);

    // Whether the collapsed panel blends into the menu bar (no black outline).
    bool fundindo() const;
    // The outline's box now (it follows the model through the spring), in the widget.
    QRectF caixaDoNotch() const;
    // The outline as drawn (height 0 while blending).
    QPainterPath contorno() const;
    // The outline as it takes presses: the model's shape, not the spring's.
    QPainterPath areaDeToque() const;
    double raioAtual() const;
    // What shows of the panel where nothing blends its transparent pixels: the outline as
    // drawn and the shown satellites, without the shadows.
    QPainterPath desenho() const;
    const Satelites& satelites() const { return *satelites_; }

signals:
    // What `desenho` gives may have changed: the spring or the satellites moved.
    void desenhoMudou();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // What the outline takes from the model: animated as one value.
    struct Forma {
        QSizeF s;
        double raio = 0;
        double sombra = 0;
        double alturaPreta = 0;

        bool operator==(const Forma&) const = default;
    };
    Forma formaDoModelo() const;
    Forma formaAtual() const;
    QRectF caixaDe(const Forma& forma) const;
    void modeloMudou();
    void refazerConteudo();
    void dispor();

    Modelo& m_;
    Geometria& g_;
    Forma de_;
    Forma para_;
    Animacao passo_;
    QWidget* conteudo_ = nullptr;
    // Whether the content is an open screen's (it enters and leaves with the transition).
    bool conteudoAberto_ = false;
    // An open screen's view on its way out.
    QPointer<QWidget> saindo_;
    Asas* asasNaBarra_ = nullptr;
    Satelites* satelites_;
    // What the content was built for; rebuilt when it changes.
    int tipoDoConteudo_ = -1;
};

}  // namespace FeskNotch
