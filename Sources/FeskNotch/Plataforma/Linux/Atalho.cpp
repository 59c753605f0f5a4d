#include "Atalho.h"

// The header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "ConexaoX.h"

namespace FeskNotch::Atalho {

namespace {

constexpr xcb_keysym_t espaco = 0x0020;
constexpr xcb_keysym_t superEsquerdo = 0xffeb;
constexpr xcb_keysym_t numLock = 0xff7f;

// The keycodes of every keysym in the keyboard map, by keysym wanted.
struct Teclado {
    std::vector<xcb_keycode_t> espaco, superEsquerdo, numLock;
};

Teclado lerTeclado(xcb_connection_t* c) {
    Teclado t;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int primeiro = setup->min_keycode;
    const int quantos = setup->max_keycode - primeiro + 1;
    auto* r = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, quantos), nullptr);
    if (!r) return t;
    const xcb_keysym_t* simbolos = xcb_get_keyboard_mapping_keysyms(r);
    for (int i = 0; i < quantos; ++i)
        for (int j = 0; j < r->keysyms_per_keycode; ++j) {
            const xcb_keysym_t s = simbolos[i * r->keysyms_per_keycode + j];
            const auto codigo = static_cast<xcb_keycode_t>(primeiro + i);
            if (s == espaco) t.espaco.push_back(codigo);
            if (s == superEsquerdo) t.superEsquerdo.push_back(codigo);
            if (s == numLock) t.numLock.push_back(codigo);
        }
    std::free(r);
    return t;
}

// The modifier bit one of `codigos` sits under in the modifier map; 0 when none.
std::uint16_t bitDoModificador(xcb_connection_t* c, const std::vector<xcb_keycode_t>& codigos) {
    auto* r = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!r) return 0;
    std::uint16_t bit = 0;
    const xcb_keycode_t* mapa = xcb_get_modifier_mapping_keycodes(r);
    for (int m = 0; m < 8 && bit == 0; ++m)
        for (int k = 0; k < r->keycodes_per_modifier; ++k)
            for (xcb_keycode_t codigo : codigos)
                if (codigo != 0 && mapa[m * r->keycodes_per_modifier + k] == codigo)
                    bit = static_cast<std::uint16_t>(1u << m);
    std::free(r);
    return bit;
}

struct Registro {
    std::function<void()> acao;
    std::unique_ptr<ConexaoX> conexao;
    std::vector<xcb_keycode_t> teclas;
    // The key is down: further presses are the key's auto-repeat.
    bool abaixo = false;

    void tratar(const xcb_generic_event_t& e) {
        const std::uint8_t tipo = e.response_type & 0x7f;
        if (tipo != XCB_KEY_PRESS && tipo != XCB_KEY_RELEASE) return;
        const auto& tecla = reinterpret_cast<const xcb_key_press_event_t&>(e);
        if (std::find(teclas.begin(), teclas.end(), tecla.detail) == teclas.end()) return;
        if (tipo == XCB_KEY_RELEASE) {
            abaixo = false;
            return;
        }
        if (std::exchange(abaixo, true)) return;
        QTimer::singleShot(0, [] {
            if (registro().acao) registro().acao();
        });
    }

    static Registro& registro() {
        static Registro r;
        return r;
    }
};

}  // namespace

void registrar(std::function<void()> acao) {
    Registro& r = Registro::registro();
    r.acao = std::move(acao);
    r.abaixo = false;
    r.conexao = std::make_unique<ConexaoX>([&r](const xcb_generic_event_t& e) { r.tratar(e); });
    if (!r.conexao->valida()) return;
    xcb_connection_t* c = r.conexao->c();

    // Detectable auto-repeat: a held key sends presses without the releases between them.
    if (auto* u = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr)) {
        std::free(u);
        std::free(xcb_xkb_per_client_flags_reply(
            c,
            xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }

    const Teclado teclado = lerTeclado(c);
    const std::uint16_t super = bitDoModificador(c, teclado.superEsquerdo);
    const std::uint16_t num = bitDoModificador(c, teclado.numLock);
    r.teclas = teclado.espaco;
    if (super != 0) {
        const std::uint16_t base = super | XCB_MOD_MASK_SHIFT;
        const std::array<std::uint16_t, 4> variantes{
            base, static_cast<std::uint16_t>(base | XCB_MOD_MASK_LOCK),
            static_cast<std::uint16_t>(base | num),
            static_cast<std::uint16_t>(base | XCB_MOD_MASK_LOCK | num)};
        r.conexao->paraCadaRaiz([&](const xcb_screen_t& tela) {
            for (xcb_keycode_t tecla : r.teclas)
                for (std::uint16_t mods : variantes)
                    xcb_grab_key(c, 1, tela.root, mods, tecla, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC);
        });
    }
    xcb_flush(c);
    r.conexao->pedirDrenagem();
}

}  // namespace FeskNotch::Atalho
