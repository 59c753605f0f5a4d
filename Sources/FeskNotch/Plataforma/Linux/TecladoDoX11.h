#pragma once

#include <xcb/xcb.h>

#include "ConexaoX.h"
#include "FeskNotch/Plataforma/Teclado.h"

namespace FeskNotch {

// The X input focus, for windows that bypass the window manager: it never gives them the
// keyboard, and never takes it back from them either. Taking remembers the focus window of that
// moment; giving back restores it when it still shows, and otherwise sets the focus to
// PointerRoot: some window managers answer it by focusing a window of their choice, and
// otherwise the keyboard follows the pointer, as by the X server's own default. Requests carry
// the server's time, read on a connection of its own, so none is dropped as older than the last
// change of focus.
class TecladoDoX11 final : public Teclado {
public:
    // Connects to $DISPLAY; without a connection nothing ever happens.
    TecladoDoX11();

    void tomar(quintptr janela, std::optional<std::uint32_t> instante = std::nullopt) override;
    bool devolver() override;
    bool tomado() const override { return dada_ != XCB_WINDOW_NONE; }

private:
    // The focus window now: a window, PointerRoot or none.
    xcb_window_t foco();
    // The server's time now: the stamp of a change of a property of our own.
    xcb_timestamp_t agora();

    ConexaoX conexao_;
    // Never shown; its property changes come back stamped with the server's time.
    xcb_window_t relogio_ = XCB_WINDOW_NONE;
    xcb_atom_t marca_ = XCB_ATOM_NONE;
    // The window the keyboard was last given to, until it is given back.
    xcb_window_t dada_ = XCB_WINDOW_NONE;
    // What held the keyboard before.
    xcb_window_t anterior_ = XCB_WINDOW_NONE;
};

}  // namespace FeskNotch
