#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Plataforma/Entradas.h"
#include "FeskNotch/Plataforma/Teclado.h"

namespace FeskNotch {

// The watch over the desktop's input that moves the panel between screens: the pointer near a
// notch, file drags anywhere, clicks in other applications, the panel's arrow and Escape keys,
// and the shortcut's toggle of the search screen. With a keyboard port, the shortcut and a press
// in a panel's text field give that panel the keyboard, whoever holds it.
class Monitores : public QObject {
    Q_OBJECT

public:
    // One panel window and the screen it lives on.
    struct Painel {
        Geometria* geometria;
        QPointer<QWidget> janela;
    };
    // The panels as they are now: the main one first, then the mirrors in order.
    using Paineis = std::function<std::vector<Painel>()>;

    Monitores(Modelo& modelo, Entradas& entradas, Paineis paineis, Teclado* teclado = nullptr,
              QObject* parent = nullptr);

    // The pointer watch. Installed once; nothing is ever removed.
    void vigiarMouse();
    // Drags, the left button's release, clicks elsewhere and the panel's keys. Installed once.
    void monitorar();

    // Tests the pointer (logical coordinates; none: on no screen) against every notch's hot zone.
    void conferirMouse(std::optional<QPointF> ponteiro);
    // Turns a new drag with file URLs into a drag start.
    void conferirArrasto();
    // The shortcut's action: toggles the search screen.
    void abrirBusca();

    bool mouseDentro() const { return mouseDentro_; }

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    bool dentroDeAlgumNotch(QPointF ponteiro) const;
    // Whether `janela` is one of the panels.
    bool ePainel(const QWidget* janela) const;
    // Whether a point lies on one of our own windows (inside its input region).
    static bool sobreJanelaNossa(QPointF ponteiro);
    void apertou(int botao, std::optional<QPointF> ponteiro, std::uint32_t instante);

    Modelo& modelo_;
    Entradas& entradas_;
    Paineis paineis_;
    Teclado* teclado_;
    bool mouseDentro_ = false;
    std::int64_t ultimoArrasto_;
    // The left button went down on one of our windows: a drag it makes is our own drag-out.
    bool arrastoNosso_ = false;
    // The timestamp of the last press that one of our windows took. Its raw copy may come before
    // or after the window saw it, and after, the press may have changed our windows already: a
    // click that opens the notch grows its window before the shape that takes presses follows,
    // and the press that closes a menu is the menu's.
    std::optional<std::uint32_t> pressaoNossa_;
};

}  // namespace FeskNotch
