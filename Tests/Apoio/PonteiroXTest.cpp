#include "PonteiroXTest.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>

namespace FeskTestes {

PonteiroXTest::PonteiroXTest(const std::string& display)
    : conexao_(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr)), propria_(true) {
    if (xcb_connection_has_error(conexao_)) {
        xcb_disconnect(conexao_);
        throw std::runtime_error("sem conexão com o X em " + display);
    }
    raiz_ = xcb_setup_roots_iterator(xcb_get_setup(conexao_)).data->root;
}

PonteiroXTest::PonteiroXTest(xcb_connection_t* conexao)
    : conexao_(conexao),
      propria_(false),
      raiz_(xcb_setup_roots_iterator(xcb_get_setup(conexao)).data->root) {}

PonteiroXTest::~PonteiroXTest() {
    // A button left down would hold the next test's drag forever.
    if (apertado_) soltar();
    if (propria_) xcb_disconnect(conexao_);
}

void PonteiroXTest::mover(int x, int y) {
    enviar(XCB_MOTION_NOTIFY, 0, 0, x, y);
}

void PonteiroXTest::apertar(unsigned atrasoMs) {
    enviar(XCB_BUTTON_PRESS, 1, atrasoMs, 0, 0);
    apertado_ = true;
}

void PonteiroXTest::soltar() {
    enviar(XCB_BUTTON_RELEASE, 1, 0, 0, 0);
    apertado_ = false;
}

void PonteiroXTest::enviar(std::uint8_t tipo, std::uint8_t detalhe, unsigned atrasoMs, int x,
                           int y) {
    xcb_test_fake_input(conexao_, tipo, detalhe, atrasoMs, raiz_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), XCB_NONE);
    // A round trip: the server has handled the input once the answer comes.
    std::free(xcb_get_input_focus_reply(conexao_, xcb_get_input_focus(conexao_), nullptr));
}

}  // namespace FeskTestes
