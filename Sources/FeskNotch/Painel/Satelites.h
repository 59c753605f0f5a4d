#pragma once

#include <QObject>
#include <QPainterPath>
#include <QUrl>

#include "FeskNotch/Painel/Animacao.h"

class QMenu;
class QWidget;

namespace FeskNotch {

class Modelo;
class Satelite;

// The two round buttons beside the open panel: the web panel (when the server has one) on the
// left, the settings with the quit menu on the right. They are children of `raiz` and hang from
// the middle of its top edge; they fly out of the notch on a main screen and back into it.
class Satelites : public QObject {
    Q_OBJECT

public:
    Satelites(Modelo& m, QWidget* raiz);

    // Lays the buttons out for an outline this wide (flaps included).
    void posicionar(double larguraDoNotch);

    Satelite& drive() const { return *drive_; }
    Satelite& ajustes() const { return *ajustes_; }
    QMenu& menu() const { return *menu_; }
    // The web panel's page the left button opens; empty when it is absent.
    const QUrl& enderecoDoDrive() const { return enderecoDoDrive_; }
    bool mostrados() const { return mostrado_.alvo() == 1; }
    // What the shown buttons cover, in `raiz`.
    QPainterPath desenho() const;

signals:
    // The buttons moved, grew, shrank, came or went.
    void mudaram();

private:
    void telaMudou();
    void aplicar();

    Modelo& m_;
    QWidget* raiz_;
    Satelite* drive_;
    Satelite* ajustes_;
    QMenu* menu_;
    QUrl enderecoDoDrive_;
    double larguraDoNotch_ = 0;
    Animacao mostrado_;
};

}  // namespace FeskNotch
