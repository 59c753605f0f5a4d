#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FeskNotch/Plataforma/Linux/ConexaoX.h"

namespace FeskTestes {

// Another client starting a drag: it takes the drag selection and answers requests for its
// text/uri-list with `lista` (in parts of `parte` bytes when not 0), or never answers when
// `calado`.
class DonoDoArrasto {
public:
    DonoDoArrasto(QByteArray lista, bool calado = false, int parte = 0)
        : lista_(std::move(lista)),
          calado_(calado),
          parte_(parte),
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
        xcb_connection_t* c = conexao_.c();
        if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            // The requestor took the last part: the next one, then an empty one at the end.
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            if (p.state != XCB_PROPERTY_DELETE || p.atom != propriedade_ || enviado_ < 0) return;
            const int tamanho = std::min<int>(parte_, lista_.size() - enviado_);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, p.window, p.atom, alvo_, 8, tamanho,
                                lista_.constData() + enviado_);
            enviado_ = tamanho == 0 ? -1 : enviado_ + tamanho;
            xcb_flush(c);
            return;
        }
        if ((e.response_type & 0x7f) != XCB_SELECTION_REQUEST) return;
        ++pedidos;
        if (calado_) return;
        const auto& pedido = reinterpret_cast<const xcb_selection_request_event_t&>(e);
        if (parte_ > 0) {
            const std::uint32_t eventos = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, pedido.requestor, XCB_CW_EVENT_MASK, &eventos);
            const std::uint32_t total = lista_.size();
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, pedido.requestor, pedido.property,
                                conexao_.atomo("INCR"), 32, 1, &total);
            propriedade_ = pedido.property;
            alvo_ = pedido.target;
            enviado_ = 0;
        } else {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, pedido.requestor, pedido.property,
                                pedido.target, 8, lista_.size(), lista_.constData());
        }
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
    int parte_;
    // The transfer in parts under way; `enviado_` is -1 when none.
    xcb_atom_t propriedade_ = XCB_ATOM_NONE;
    xcb_atom_t alvo_ = XCB_ATOM_NONE;
    int enviado_ = -1;
    FeskNotch::ConexaoX conexao_;
    xcb_window_t janela_;
};

}  // namespace FeskTestes
