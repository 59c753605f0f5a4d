// A drop target of the X direct-save protocol (XdndDirectSave0), run by the drag-out tests
// beside them under their X server: a window that takes a drag offering the protocol and, at the
// drop, reads the offered name, writes URI back with "{nome}" replaced by that name
// percent-encoded, asks for the conversion and prints the answer.
//
//   fesk_alvo_xds URI
//
// Output lines: "pronto X Y" (the window's centre, once it shows), "aceito" (the first status
// that took the drag has reached the server) or "recusado" (the drag did not offer the
// protocol), "nome <offered name>", "resposta <text>" ("resposta" alone when nothing came
// back); "tempo esgotado" after 20 s without an end.
#include <poll.h>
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

constexpr int esquerda = 700, topo = 200, lado = 300;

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

std::optional<std::string> propriedade(xcb_window_t janela, xcb_atom_t nome) {
    const Resposta<xcb_get_property_reply_t> r(xcb_get_property_reply(
        conexao,
        xcb_get_property(conexao, 0, janela, nome, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536 / 4),
        nullptr));
    if (!r || r->type == XCB_NONE) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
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
}

// Every byte but the unreserved ones as %XX, as a file manager writes a path into a URI.
std::string codificado(const std::string& nome) {
    static const char* hex = "0123456789ABCDEF";
    std::string saida;
    for (const unsigned char c : nome) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: %s URI\n", argv[0]);
        return 2;
    }
    const std::string modelo = argv[1];

    conexao = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conexao)) return 2;
    xcb_screen_t* tela = xcb_setup_roots_iterator(xcb_get_setup(conexao)).data;
    const xcb_atom_t xds = atomo("XdndDirectSave0"), consciente = atomo("XdndAware"),
                     entrou = atomo("XdndEnter"), posicao = atomo("XdndPosition"),
                     estado = atomo("XdndStatus"), soltou = atomo("XdndDrop"),
                     terminou = atomo("XdndFinished"), tipos = atomo("XdndTypeList"),
                     copiar = atomo("XdndActionCopy"), selecao = atomo("XdndSelection"),
                     texto = atomo("text/plain");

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

    const auto limite = Relogio::now() + std::chrono::seconds(20);
    bool respondeu = false, oferece = false;
    xcb_window_t origem = XCB_NONE;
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
                mensagem(origem, estado, {janela, oferece ? 3u : 2u, 0, 0, oferece ? copiar : 0});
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
            mensagem(origem, terminou, {janela, feito ? 1u : 0u, feito ? copiar : 0});
            xcb_flush(conexao);
            return 0;
        }
    }
}
