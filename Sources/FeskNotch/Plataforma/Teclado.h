#pragma once

#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace FeskNotch {

// The desktop's keyboard focus, for panel windows that no window manager ever focuses: they take
// it themselves while they want typing and give it back afterwards. Windows are the window
// system's ids.
class Teclado {
public:
    virtual ~Teclado() = default;

    // Gives the keyboard to `janela`, remembering who held it unless a window it was given to
    // holds it still. `instante`: the window system's time of the user's press that asks for it
    // (a later change of focus by someone else then wins); none: now.
    virtual void tomar(quintptr janela, std::optional<std::uint32_t> instante = std::nullopt) = 0;
    // When a window it was given to holds the keyboard, gives it back to the window that held
    // it before, or, when that one is gone, to whatever the desktop picks. Answers whether it
    // was held. Either way it is no longer taken afterwards; when it was not taken, this costs
    // nothing.
    virtual bool devolver() = 0;
    // Whether it was taken and not given back since (whoever holds the keyboard now).
    virtual bool tomado() const = 0;
};

}  // namespace FeskNotch
