#pragma once

#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace FeskNotch {

// A connection of our own to the X server, apart from Qt's (its event masks and grabs never
// touch Qt's), read on the main thread. Events read while waiting for a reply raise no
// notifier, so whoever waits for a reply asks for another drain.
class ConexaoX {
public:
    using Tratar = std::function<void(const xcb_generic_event_t&)>;

    // Connects to $DISPLAY; `valida()` says whether that worked.
    explicit ConexaoX(Tratar tratar);
    ~ConexaoX();
    ConexaoX(const ConexaoX&) = delete;
    ConexaoX& operator=(const ConexaoX&) = delete;

    bool valida() const { return notificador_ != nullptr; }
    xcb_connection_t* c() const { return conexao_; }
    xcb_atom_t atomo(const char* nome) const;

    // Every root window, one per X screen.
    template <typename F>
    void paraCadaRaiz(F f) const {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conexao_)); it.rem;
             xcb_screen_next(&it))
            f(*it.data);
    }

    // A window of this connection, never shown, on the first root, that hears `eventos` (a
    // place for property changes).
    xcb_window_t janelaOculta(std::uint32_t eventos) const;

    // Hands every queued event over, soon (queued on the event loop).
    void pedirDrenagem();

private:
    void drenar();

    xcb_connection_t* conexao_ = nullptr;
    Tratar tratar_;
    std::unique_ptr<QSocketNotifier> notificador_;
    bool drenagemPedida_ = false;
    // Cleared on destruction: a queued drain then finds nothing to do.
    std::shared_ptr<bool> viva_ = std::make_shared<bool>(true);
};

}  // namespace FeskNotch
