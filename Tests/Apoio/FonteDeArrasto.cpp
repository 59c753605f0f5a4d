// A drag source as a file manager is one, run by the end-to-end test under its X server: a small
// window that, on a left press, drags the given paths as a text/uri-list through XDND, offering a
// copy only. Like the file managers whose drags the application watches, it hands the list to
// whoever asks for the drag selection while the drag runs, whatever the request's time.
//
//   fesk_fonte_de_arrasto X Y CAMINHO...
//
// Output lines: "pronta X Y" (the window's centre, once it shows), then at the end of each drag
// "copiado" (the target took the copy and said it was done) or "recusado"; "tempo esgotado"
// after a minute.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "JanelasDoX.h"
#include "ProgramaXdnd.h"

using namespace FeskTestes;
using namespace FeskTestes::Xdnd;

namespace {

constexpr int lado = 160;

// The top-level window under the point, when it takes drops there; XCB_NONE otherwise.
xcb_window_t alvoEm(xcb_connection_t* c, xcb_window_t raiz, xcb_window_t nossa,
                    xcb_atom_t consciente, int x, int y) {
    const Resposta<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, raiz, raiz, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
        nullptr));
    const xcb_window_t sob = t ? t->child : XCB_NONE;
    if (sob == XCB_NONE || sob == nossa) return XCB_NONE;
    const Resposta<xcb_get_property_reply_t> p(xcb_get_property_reply(
        c, xcb_get_property(c, 0, sob, consciente, XCB_ATOM_ATOM, 0, 1), nullptr));
    if (!p || p->type == XCB_NONE) return XCB_NONE;
    const auto g = geometria(c, sob);
    return recebeEm(c, sob, x - g.x, y - g.y) ? sob : XCB_NONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "uso: %s X Y CAMINHO...\n", argv[0]);
        return 2;
    }
    const int esquerda = std::atoi(argv[1]), topo = std::atoi(argv[2]);
    std::string lista;
    for (int i = 3; i < argc; ++i)
        lista += "file://" + codificado(argv[i], "/") + "\r\n";

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t consciente = atomo(c, "XdndAware"), entrou = atomo(c, "XdndEnter"),
                     posicao = atomo(c, "XdndPosition"), estado = atomo(c, "XdndStatus"),
                     saiu = atomo(c, "XdndLeave"), soltou = atomo(c, "XdndDrop"),
                     terminou = atomo(c, "XdndFinished"), copiar = atomo(c, "XdndActionCopy"),
                     selecao = atomo(c, "XdndSelection"), uris = atomo(c, "text/uri-list");

    const xcb_window_t janela = xcb_generate_id(c);
    const std::uint32_t valores[] = {tela->white_pixel, 1,
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
                                         XCB_EVENT_MASK_BUTTON_RELEASE |
                                         XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, janela, tela->root, esquerda, topo, lado, lado, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, tela->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, valores);
    xcb_map_window(c, janela);
    xcb_flush(c);

    // The drag under way: the window it is over, whether that took the last position, whether
    // a status is awaited, and a position or a release that came meanwhile.
    bool arrastando = false, aceito = false, esperando = false, soltouAntes = false;
    xcb_window_t alvo = XCB_NONE;
    std::uint32_t ultimoTempo = 0;
    std::optional<std::uint32_t> pendente;

    const auto enviarPosicao = [&](std::uint32_t ponto) {
        mensagem(c, alvo, posicao, {janela, 0, ponto, ultimoTempo, copiar});
        esperando = true;
        pendente.reset();
    };
    const auto largar = [&] {
        arrastando = false;
        xcb_ungrab_pointer(c, ultimoTempo);
        if (alvo != XCB_NONE && aceito) {
            mensagem(c, alvo, soltou, {janela, 0, ultimoTempo});
            return;
        }
        if (alvo != XCB_NONE) mensagem(c, alvo, saiu, {janela});
        alvo = XCB_NONE;
        dizer("recusado");
    };

    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        const auto evento = proximoEvento(c, limite);
        if (!evento) {
            if (!xcb_connection_has_error(c)) dizer("tempo esgotado");
            return 1;
        }
        const auto tipo = evento->response_type & 0x7f;
        if (tipo == XCB_MAP_NOTIFY) {
            dizer("pronta " + std::to_string(esquerda + lado / 2) + " " +
                  std::to_string(topo + lado / 2));
        } else if (tipo == XCB_BUTTON_PRESS) {
            const auto* b = reinterpret_cast<xcb_button_press_event_t*>(evento.get());
            if (b->detail != 1 || arrastando) continue;
            arrastando = true;
            aceito = esperando = soltouAntes = false;
            alvo = XCB_NONE;
            ultimoTempo = b->time;
            xcb_set_selection_owner(c, janela, selecao, b->time);
            xcb_grab_pointer(c, 0, janela,
                             XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, b->time);
            xcb_flush(c);
        } else if (tipo == XCB_MOTION_NOTIFY && arrastando) {
            const auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(evento.get());
            ultimoTempo = m->time;
            const xcb_window_t sob =
                alvoEm(c, tela->root, janela, consciente, m->root_x, m->root_y);
            if (sob != alvo) {
                if (alvo != XCB_NONE) mensagem(c, alvo, saiu, {janela});
                alvo = sob;
                aceito = esperando = false;
                if (alvo != XCB_NONE) mensagem(c, alvo, entrou, {janela, 5u << 24, uris, 0, 0});
            }
            if (alvo == XCB_NONE) continue;
            const std::uint32_t ponto =
                static_cast<std::uint32_t>(m->root_x) << 16 | static_cast<std::uint16_t>(m->root_y);
            if (esperando)
                pendente = ponto;
            else
                enviarPosicao(ponto);
        } else if (tipo == XCB_BUTTON_RELEASE && arrastando) {
            const auto* b = reinterpret_cast<xcb_button_release_event_t*>(evento.get());
            if (b->detail != 1) continue;
            ultimoTempo = b->time;
            // The answer to the last position decides; it may still be on its way.
            if (esperando)
                soltouAntes = true;
            else
                largar();
        } else if (tipo == XCB_SELECTION_REQUEST) {
            const auto* pedido = reinterpret_cast<xcb_selection_request_event_t*>(evento.get());
            xcb_selection_notify_event_t resposta{};
            resposta.response_type = XCB_SELECTION_NOTIFY;
            resposta.time = pedido->time;
            resposta.requestor = pedido->requestor;
            resposta.selection = pedido->selection;
            resposta.target = pedido->target;
            resposta.property = XCB_NONE;
            if (pedido->selection == selecao && pedido->target == uris) {
                resposta.property =
                    pedido->property == XCB_NONE ? pedido->target : pedido->property;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, pedido->requestor, resposta.property,
                                    uris, 8, static_cast<std::uint32_t>(lista.size()),
                                    lista.data());
            }
            xcb_send_event(c, 0, pedido->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&resposta));
            xcb_flush(c);
        } else if (tipo == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<xcb_client_message_event_t*>(evento.get());
            const std::uint32_t* l = m->data.data32;
            if (m->type == estado && l[0] == alvo) {
                esperando = false;
                aceito = (l[1] & 1) != 0;
                if (soltouAntes) {
                    soltouAntes = false;
                    largar();
                } else if (pendente) {
                    enviarPosicao(*pendente);
                }
            } else if (m->type == terminou && l[0] == alvo) {
                alvo = XCB_NONE;
                dizer((l[1] & 1) != 0 && l[2] == copiar ? "copiado" : "recusado");
            }
        }
    }
}
