#include "FeskNotch/Plataforma/Linux/EmpilhamentoX.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "FeskNotch/Plataforma/Linux/RespostaX.h"

namespace FeskNotch {

namespace {

// The highest of the mapped windows that the window manager handles lying above `janela` among
// its siblings; none when there is none.
xcb_window_t geridaMaisAltaAcima(xcb_connection_t* c, xcb_window_t janela) {
    const auto arvore = respostaX(xcb_query_tree_reply(c, xcb_query_tree(c, janela), nullptr));
    if (!arvore) return XCB_NONE;
    const auto irmas =
        respostaX(xcb_query_tree_reply(c, xcb_query_tree(c, arvore->parent), nullptr));
    if (!irmas) return XCB_NONE;
    // Bottom to top: those after it lie above it.
    const xcb_window_t* inicio = xcb_query_tree_children(irmas.get());
    const xcb_window_t* fim = inicio + xcb_query_tree_children_length(irmas.get());
    const xcb_window_t* propria = std::find(inicio, fim, janela);
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> acima;
    for (const xcb_window_t* irma = propria == fim ? fim : propria + 1; irma != fim; ++irma)
        acima.emplace_back(*irma, xcb_get_window_attributes(c, *irma));
    xcb_window_t maisAlta = XCB_NONE;
    for (const auto& [irma, pedido] : acima) {
        const auto atributos = respostaX(xcb_get_window_attributes_reply(c, pedido, nullptr));
        if (atributos && atributos->map_state == XCB_MAP_STATE_VIEWABLE &&
            !atributos->override_redirect)
            maisAlta = irma;
    }
    return maisAlta;
}

}  // namespace

EmpilhamentoX::EmpilhamentoX(QObject* parent)
    : QObject(parent), conexao_([this](const xcb_generic_event_t& evento) { tratar(evento); }) {
    if (!conexao_.valida()) return;
    // On a connection of its own: the mask is this client's alone.
    const std::uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    conexao_.paraCadaRaiz([this, &mascara](const xcb_screen_t& tela) {
        xcb_change_window_attributes(conexao_.c(), tela.root, XCB_CW_EVENT_MASK, &mascara);
    });
    xcb_flush(conexao_.c());
}

void EmpilhamentoX::tratar(const xcb_generic_event_t& evento) {
    bool gerida = false;
    switch (evento.response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            gerida = !reinterpret_cast<const xcb_map_notify_event_t&>(evento).override_redirect;
            break;
        case XCB_CONFIGURE_NOTIFY:
            gerida =
                !reinterpret_cast<const xcb_configure_notify_event_t&>(evento).override_redirect;
            break;
        case XCB_CIRCULATE_NOTIFY:
            gerida = true;
            break;
        default:
            break;
    }
    // A window dragged across the screen moves many times a turn: one announcement.
    if (!gerida || avisoPedido_) return;
    avisoPedido_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            avisoPedido_ = false;
            emit mudou();
        },
        Qt::QueuedConnection);
}

void EmpilhamentoX::trazerAcima(xcb_window_t janela) {
    xcb_connection_t* c = conexao_.c();
    if (const xcb_window_t maisAlta = geridaMaisAltaAcima(c, janela); maisAlta != XCB_NONE) {
        const std::uint32_t valores[] = {maisAlta, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, janela, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             valores);
    }
    // Events read while waiting for the answers wait for the drain, which also sends the
    // request.
    conexao_.pedirDrenagem();
}

}  // namespace FeskNotch
