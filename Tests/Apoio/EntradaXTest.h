#pragma once

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace FeskTestes {

// Input made by the X server itself through XTest, as a real device would: raw events included.
class EntradaXTest {
public:
    // `display`: ":N"; empty: $DISPLAY.
    explicit EntradaXTest(const std::string& display = {})
        : c_(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) throw std::runtime_error("sem conexão ao X");
        raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~EntradaXTest() { xcb_disconnect(c_); }
    EntradaXTest(const EntradaXTest&) = delete;
    EntradaXTest& operator=(const EntradaXTest&) = delete;

    void mover(int x, int y) { falso(XCB_MOTION_NOTIFY, 0, x, y); }
    void botao(int botao, bool abaixo) {
        falso(abaixo ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(botao));
    }
    void tecla(xcb_keysym_t simbolo, bool abaixo) {
        falso(abaixo ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codigo(simbolo));
    }

    // The keycode of `simbolo` in the server's keyboard map.
    xcb_keycode_t codigo(xcb_keysym_t simbolo) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int quantos = setup->max_keycode - setup->min_keycode + 1;
        auto* r = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, quantos), nullptr);
        xcb_keycode_t achado = 0;
        const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(r);
        for (int i = 0; i < quantos * r->keysyms_per_keycode && achado == 0; ++i)
            if (s[i] == simbolo) achado = setup->min_keycode + i / r->keysyms_per_keycode;
        std::free(r);
        if (achado == 0) throw std::runtime_error("tecla ausente do mapa");
        return achado;
    }

private:
    void falso(std::uint8_t tipo, std::uint8_t detalhe, int x = 0, int y = 0) {
        xcb_test_fake_input(c_, tipo, detalhe, XCB_CURRENT_TIME,
                            tipo == XCB_MOTION_NOTIFY ? raiz_ : 0, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    xcb_connection_t* c_;
    xcb_window_t raiz_;
};

}  // namespace FeskTestes
