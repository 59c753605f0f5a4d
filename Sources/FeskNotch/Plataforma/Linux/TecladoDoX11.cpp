#include "TecladoDoX11.h"

#include <cstdlib>
#include <utility>

#include "RespostaX.h"

namespace FeskNotch {

namespace {

// Whether `janela` is a window that shows now (PointerRoot and none are not windows).
bool mostrada(xcb_connection_t* c, xcb_window_t janela) {
    if (janela == XCB_WINDOW_NONE || janela == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    const auto atributos = respostaX(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, janela), nullptr));
    return atributos && atributos->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

TecladoDoX11::TecladoDoX11() : conexao_([](const xcb_generic_event_t&) {}) {
    if (!conexao_.valida()) return;
    marca_ = conexao_.atomo("FESK_INSTANTE");
    relogio_ = conexao_.janelaOculta(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(conexao_.c());
}

void TecladoDoX11::tomar(quintptr janela, std::optional<std::uint32_t> instante) {
    if (relogio_ == XCB_WINDOW_NONE) return;
    const auto alvo = static_cast<xcb_window_t>(janela);
    const xcb_window_t atual = foco();
    if (atual != alvo && atual != dada_) anterior_ = atual;
    dada_ = alvo;
    // Should the window go away with the keyboard, the keyboard goes to PointerRoot, as it does
    // when given back to a window that is gone.
    xcb_set_input_focus(conexao_.c(), XCB_INPUT_FOCUS_POINTER_ROOT, alvo,
                        instante.value_or(agora()));
    xcb_flush(conexao_.c());
}

bool TecladoDoX11::devolver() {
    const xcb_window_t dada = std::exchange(dada_, XCB_WINDOW_NONE);
    if (dada == XCB_WINDOW_NONE || foco() != dada) return false;
    xcb_connection_t* c = conexao_.c();
    const xcb_window_t destino =
        mostrada(c, anterior_) ? anterior_ : xcb_window_t{XCB_INPUT_FOCUS_POINTER_ROOT};
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, destino, agora());
    xcb_flush(c);
    return true;
}

xcb_window_t TecladoDoX11::foco() {
    xcb_connection_t* c = conexao_.c();
    const auto r = respostaX(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return r ? r->focus : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_timestamp_t TecladoDoX11::agora() {
    xcb_connection_t* c = conexao_.c();
    xcb_change_property(c, XCB_PROP_MODE_APPEND, relogio_, marca_, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    // The connection asks for no other event; errors of earlier requests may come first.
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool marca =
            (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(e)->window == relogio_;
        const xcb_timestamp_t instante =
            marca ? reinterpret_cast<const xcb_property_notify_event_t*>(e)->time
                  : xcb_timestamp_t{XCB_CURRENT_TIME};
        std::free(e);
        if (marca) return instante;
    }
    // The connection broke: the server's own idea of now, which it never refuses.
    return XCB_CURRENT_TIME;
}

}  // namespace FeskNotch
