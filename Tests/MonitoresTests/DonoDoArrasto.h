#pragma once

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FeskNotch/Plataforma/Linux/ConexaoX.h"

namespace FeskTestes {

// Another client starting a drag: it takes the drag selection and answers requests for its
// text/uri-list with `lista`, or never answers when `calado`.
class DonoDoArrasto {
public:
    DonoDoArrasto(QByteArray lista, bool calado = false)
        : lista_(std::move(lista)),
          calado_(calado),
          conexao_([this](const xcb_generic_event_t& e) { tratar(e); }) {
        xcb_connection_t* c = conexao_.c();
        const xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        janela_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, janela_, tela->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, janela_, conexao_.atomo("XdndSelection"), XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    int pedidos = 0;

private:
    void tratar(const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_SELECTION_REQUEST) return;
        ++pedidos;
        if (calado_) return;
        const auto& pedido = reinterpret_cast<const xcb_selection_request_event_t&>(e);
        xcb_connection_t* c = conexao_.c();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, pedido.requestor, pedido.property,
                            pedido.target, 8, lista_.size(), lista_.constData());
        xcb_selection_notify_event_t resposta{};
        resposta.response_type = XCB_SELECTION_NOTIFY;
        resposta.time = pedido.time;
        resposta.requestor = pedido.requestor;
        resposta.selection = pedido.selection;
        resposta.target = pedido.target;
        resposta.property = pedido.property;
        xcb_send_event(c, 0, pedido.requestor, 0, reinterpret_cast<const char*>(&resposta));
        xcb_flush(c);
    }

    QByteArray lista_;
    bool calado_;
    FeskNotch::ConexaoX conexao_;
    xcb_window_t janela_;
};

}  // namespace FeskTestes
