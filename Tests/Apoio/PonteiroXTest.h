#pragma once

#include <xcb/xcb.h>

#include <string>

namespace FeskTestes {

// The pointer of an X server driven through XTest: moves in root coordinates and the first
// button. Each call reaches the server before it returns, so what another client does next
// comes after it.
class PonteiroXTest {
public:
    // A connection of its own to `display` (":N"; empty: $DISPLAY).
    explicit PonteiroXTest(const std::string& display = {});
    // Over a connection the caller keeps: requests the caller sent before keep their order.
    explicit PonteiroXTest(xcb_connection_t* conexao);
    ~PonteiroXTest();
    PonteiroXTest(const PonteiroXTest&) = delete;
    PonteiroXTest& operator=(const PonteiroXTest&) = delete;

    void mover(int x, int y);
    // `atrasoMs`: the server holds the press that long first, so its time stamp lies apart
    // from earlier presses (no double click with them).
    void apertar(unsigned atrasoMs = 0);
    void soltar();
    bool apertado() const { return apertado_; }

private:
    void enviar(std::uint8_t tipo, std::uint8_t detalhe, unsigned atrasoMs, int x, int y);

    xcb_connection_t* conexao_;
    bool propria_;
    xcb_window_t raiz_;
    bool apertado_ = false;
};

}  // namespace FeskTestes
