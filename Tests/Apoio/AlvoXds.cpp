// A drop target of the X direct-save protocol (XdndDirectSave0), run by the drag-out tests
// beside them under their X server: a window that takes a drag offering the protocol and, at the
// drop, reads the offered name, writes URI back with "{nome}" replaced by that name
// percent-encoded, asks for the conversion and prints the answer.
//
//   fesk_alvo_xds URI [X Y]
//
// X Y: the window's top-left corner (700 200 when not given); the window is 300 wide and high.
//
// Output lines: "pronto X Y" (the window's centre, once it shows), "aceito" (the first status
// that took the drag has reached the server) or "recusado" (the drag did not offer the
// protocol), "nome <offered name>", "resposta <text>" ("resposta" alone when nothing came
// back); "tempo esgotado" after 20 s without an end.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ProgramaXdnd.h"

namespace {

using namespace FeskTestes::Xdnd;

constexpr int lado = 300;

xcb_connection_t* conexao;

std::optional<std::string> propriedade(xcb_window_t janela, xcb_atom_t nome) {
    const Resposta<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conexao,
        xcb_get_property(conexao, 0, janela, nome, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536 / 4),
        nullptr));
    if (!r || r->type == XCB_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "uso: %s URI [X Y]\n", argv[0]);
        return 2;
    }
    const std::string modelo = argv[1];
    const int esquerda = argc == 4 ? std::atoi(argv[2]) : 700;
    const int topo = argc == 4 ? std::atoi(argv[3]) : 200;

    conexao = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conexao)) return 2;
    xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(conexao)).data;
    const xcb_atom_t xds = atomo(conexao, "XdndDirectSave0"),
                     consciente = atomo(conexao, "XdndAware"), entrou = atomo(conexao, "XdndEnter"),
                     posicao = atomo(conexao, "XdndPosition"),
                     estado = atomo(conexao, "XdndStatus"), soltou = atomo(conexao, "XdndDrop"),
                     terminou = atomo(conexao, "XdndFinished"),
                     tipos = atomo(conexao, "XdndTypeList"),
                     copiar = atomo(conexao, "XdndActionCopy"),
                     selecao = atomo(conexao, "XdndSelection"),
                     texto = atomo(conexao, "text/plain");

    const xcb_window_t janela = xcb_generate_id(conexao);
    const std::uint32_t valores[] = {1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conexao, XCB_COPY_FROM_PARENT, janela, tela->root, esquerda, topo, lado, lado,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, tela->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, valores);
    const std::uint32_t versao = 5;
    xcb_change_property(conexao, XCB_PROP_MODE_REPLACE, janela, consciente, XCB_ATOM_ATOM, 32, 1,
                        &versao);
    xcb_map_window(conexao, janela);
    xcb_flush(conexao);

    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool respondeu = false, oferece = false;
    xcb_window_t origem = XCB_NONE;
    for (;;) {
        const auto evento = proximoEvento(conexao, limite);
        if (!evento) {
            if (xcb_connection_has_error(conexao)) return 1;
            dizer("tempo esgotado");
            return 1;
        }
        const auto tipo = evento->response_type & 0x7f;
        if (tipo == XCB_MAP_NOTIFY) {
            dizer("pronto " + std::to_string(esquerda + lado / 2) + " " +
                  std::to_string(topo + lado / 2));
        } else if (tipo == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<xcb_client_message_event_t*>(evento.get());
            const std::uint32_t* l = m->data.data32;
            if (m->type == entrou) {
                origem = l[0];
                std::vector<xcb_atom_t> lista(l + 2, l + 5);
                if (l[1] & 1) {
                    const auto todos = propriedade(origem, tipos).value_or("");
                    lista.assign(reinterpret_cast<const xcb_atom_t*>(todos.data()),
                                 reinterpret_cast<const xcb_atom_t*>(todos.data()) +
                                     todos.size() / sizeof(xcb_atom_t));
                }
                for (const xcb_atom_t a : lista)
                    oferece = oferece || a == xds;
            } else if (m->type == posicao) {
                mensagem(conexao, origem, estado,
                         {janela, oferece ? 3u : 2u, 0, 0, oferece ? copiar : 0});
                // A round trip: the server has passed the status on before the line is read.
                std::free(
                    xcb_get_input_focus_reply(conexao, xcb_get_input_focus(conexao), nullptr));
                if (!respondeu) dizer(oferece ? "aceito" : "recusado");
                respondeu = true;
            } else if (m->type == soltou) {
                const std::string nome = propriedade(origem, xds).value_or("");
                dizer("nome " + nome);
                std::string uri = modelo;
                if (const auto marca = uri.find("{nome}"); marca != std::string::npos)
                    uri.replace(marca, 6, codificado(nome));
                xcb_change_property(conexao, XCB_PROP_MODE_REPLACE, origem, xds, texto, 8,
                                    static_cast<std::uint32_t>(uri.size()), uri.data());
                xcb_convert_selection(conexao, janela, selecao, xds, xds, l[2]);
                xcb_flush(conexao);
            }
        } else if (tipo == XCB_SELECTION_NOTIFY) {
            const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(evento.get());
            const std::string resposta =
                n->property == XCB_NONE ? "" : propriedade(janela, n->property).value_or("");
            dizer(resposta.empty() ? "resposta" : "resposta " + resposta);
            const bool feito = resposta == "S";
            mensagem(conexao, origem, terminou, {janela, feito ? 1u : 0u, feito ? copiar : 0});
            return 0;
        }
    }
}
