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
#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int lado = 160;

struct Livre {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Resposta = std::unique_ptr<T, Livre>;

xcb_connection_t* conexao;

xcb_atom_t atomo(const std::string& nome) {
    const Resposta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        conexao, xcb_intern_atom(conexao, 0, static_cast<std::uint16_t>(nome.size()), nome.data()),
        nullptr));
    return r ? r->atom : XCB_NONE;
}

void mensagem(xcb_window_t para, xcb_atom_t tipo, std::vector<std::uint32_t> dados) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = para;
    e.type = tipo;
    for (std::size_t i = 0; i < dados.size() && i < 5; ++i)
        e.data.data32[i] = dados[i];
    xcb_send_event(conexao, 0, para, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(conexao);
}

// A file URI of a path: every byte but "/" and the unreserved ones as %XX.
std::string uri(const std::string& caminho) {
    static const char* hex = "0123456789ABCDEF";
    std::string saida = "file://";
    for (const unsigned char c : caminho) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            saida += static_cast<char>(c);
        } else {
            saida += '%';
            saida += hex[c >> 4];
            saida += hex[c & 15];
        }
    }
    return saida;
}

void dizer(const std::string& linha) {
    std::printf("%s\n", linha.c_str());
    std::fflush(stdout);
}

// Whether the window's input shape holds the point (in the window's coordinates).
bool recebeEm(xcb_window_t janela, int x, int y) {
    const Resposta<xcb_shape_get_rectangles_reply_t> r(xcb_shape_get_rectangles_reply(
        conexao, xcb_shape_get_rectangles(conexao, janela, XCB_SHAPE_SK_INPUT), nullptr));
    if (!r) return true;
    const xcb_rectangle_t* lista = xcb_shape_get_rectangles_rectangles(r.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.get()); ++i) {
        const auto& q = lista[i];
        if (x >= q.x && x < q.x + q.width && y >= q.y && y < q.y + q.height) return true;
    }
    return false;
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
        lista += uri(argv[i]) + "\r\n";

    conexao = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conexao)) return 2;
    xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(conexao)).data;
    const xcb_atom_t consciente = atomo("XdndAware"), entrou = atomo("XdndEnter"),
                     posicao = atomo("XdndPosition"), estado = atomo("XdndStatus"),
                     saiu = atomo("XdndLeave"), soltou = atomo("XdndDrop"),
                     terminou = atomo("XdndFinished"), copiar = atomo("XdndActionCopy"),
                     selecao = atomo("XdndSelection"), uris = atomo("text/uri-list");

    const xcb_window_t janela = xcb_generate_id(conexao);
    const std::uint32_t valores[] = {tela->white_pixel, 1,
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
                                         XCB_EVENT_MASK_BUTTON_RELEASE |
                                         XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(conexao, XCB_COPY_FROM_PARENT, janela, tela->root, esquerda, topo, lado, lado,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, tela->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, valores);
    xcb_map_window(conexao, janela);
    xcb_flush(conexao);

    // The drag under way: the XDND-aware window under the pointer, whether it took the last
    // position, whether a status is awaited, and the release that waits for it.
    bool arrastando = false, aceito = false, esperando = false, soltouAntes = false;
    xcb_window_t alvo = XCB_NONE;
    std::uint32_t ultimoTempo = 0;
    // A position that came while a status was awaited.
    std::optional<std::uint32_t> pendente;

    const auto enviarPosicao = [&](std::uint32_t ponto) {
        mensagem(alvo, posicao, {janela, 0, ponto, ultimoTempo, copiar});
        esperando = true;
        pendente.reset();
    };
    const auto largar = [&] {
        arrastando = false;
        xcb_ungrab_pointer(conexao, ultimoTempo);
        if (alvo != XCB_NONE && aceito) {
            mensagem(alvo, soltou, {janela, 0, ultimoTempo});
            return;
        }
        if (alvo != XCB_NONE) mensagem(alvo, saiu, {janela});
        alvo = XCB_NONE;
        dizer("recusado");
    };

    const auto limite = Relogio::now() + std::chrono::minutes(1);
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, Livre> evento(xcb_poll_for_event(conexao));
        if (!evento) {
            if (xcb_connection_has_error(conexao)) return 1;
            const auto resta =
                std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
            if (resta.count() <= 0) {
                dizer("tempo esgotado");
                return 1;
            }
            pollfd espera{xcb_get_file_descriptor(conexao), POLLIN, 0};
            ::poll(&espera, 1, static_cast<int>(resta.count()));
            continue;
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
            xcb_set_selection_owner(conexao, janela, selecao, b->time);
            xcb_grab_pointer(conexao, 0, janela,
                             XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, b->time);
            xcb_flush(conexao);
        } else if (tipo == XCB_MOTION_NOTIFY && arrastando) {
            const auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(evento.get());
            ultimoTempo = m->time;
            // The top-level window under the pointer, when it takes drops there.
            const Resposta<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
                conexao,
                xcb_translate_coordinates(conexao, tela->root, tela->root, m->root_x, m->root_y),
                nullptr));
            xcb_window_t sob = t ? t->child : XCB_NONE;
            if (sob != XCB_NONE && sob != janela) {
                const Resposta<xcb_get_property_reply_t> p(xcb_get_property_reply(
                    conexao, xcb_get_property(conexao, 0, sob, consciente, XCB_ATOM_ATOM, 0, 1),
                    nullptr));
                const Resposta<xcb_get_geometry_reply_t> g(
                    xcb_get_geometry_reply(conexao, xcb_get_geometry(conexao, sob), nullptr));
                if (!p || p->type == XCB_NONE || !g ||
                    !recebeEm(sob, m->root_x - g->x, m->root_y - g->y))
                    sob = XCB_NONE;
            } else {
                sob = XCB_NONE;
            }
            if (sob != alvo) {
                if (alvo != XCB_NONE) mensagem(alvo, saiu, {janela});
                alvo = sob;
                aceito = esperando = false;
                if (alvo != XCB_NONE) mensagem(alvo, entrou, {janela, 5u << 24, uris, 0, 0});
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
                xcb_change_property(conexao, XCB_PROP_MODE_REPLACE, pedido->requestor,
                                    resposta.property, uris, 8,
                                    static_cast<std::uint32_t>(lista.size()), lista.data());
            }
            xcb_send_event(conexao, 0, pedido->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&resposta));
            xcb_flush(conexao);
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
