#pragma once

#include <poll.h>
#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace FeskTestes::Xdnd {

// What the small XDND programs run beside the tests (a drop target, a drag source) share.

struct Livre {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Resposta = std::unique_ptr<T, Livre>;

inline xcb_atom_t atomo(xcb_connection_t* c, std::string_view nome) {
    const Resposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(nome.size()), nome.data()), nullptr));
    return r ? r->atom : XCB_NONE;
}

// A client message of 32-bit data, sent at once.
inline void mensagem(xcb_connection_t* c, xcb_window_t para, xcb_atom_t tipo,
                     const std::vector<std::uint32_t>& dados) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = para;
    e.type = tipo;
    for (std::size_t i = 0; i < dados.size() && i < 5; ++i)
        e.data.data32[i] = dados[i];
    xcb_send_event(c, 0, para, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

// Every byte but the unreserved ones and those in `tambem` as %XX, as a file manager writes a
// name (`tambem` empty) or a path ("/") into a URI.
inline std::string codificado(std::string_view texto, std::string_view tambem = {}) {
    static const char* hex = "0123456789ABCDEF";
    std::string saida;
    for (const unsigned char c : texto) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
            tambem.find(static_cast<char>(c)) != std::string_view::npos) {
            saida += static_cast<char>(c);
        } else {
            saida += '%';
            saida += hex[c >> 4];
            saida += hex[c & 15];
        }
    }
    return saida;
}

// One line of output, flushed: the test reads it as it comes.
inline void dizer(const std::string& linha) {
    std::printf("%s\n", linha.c_str());
    std::fflush(stdout);
}

// The next event; none once `limite` has passed or the connection broke.
inline Resposta<xcb_generic_event_t> proximoEvento(xcb_connection_t* c,
                                                   std::chrono::steady_clock::time_point limite) {
    for (;;) {
        if (Resposta<xcb_generic_event_t> evento{xcb_poll_for_event(c)}) return evento;
        if (xcb_connection_has_error(c)) return nullptr;
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (resta.count() <= 0) return nullptr;
        pollfd espera{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&espera, 1, static_cast<int>(resta.count()));
    }
}

}  // namespace FeskTestes::Xdnd
