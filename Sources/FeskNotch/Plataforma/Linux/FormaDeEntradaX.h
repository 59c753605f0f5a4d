#pragma once

#include <xcb/xcb.h>

#include <QRect>
#include <cstdint>
#include <vector>

namespace FeskNotch::FormaDeEntradaX {

// Makes the X window `janela` take the pointer only inside `retangulos` (device pixels of the
// window): elsewhere presses and motion reach the windows below. With `tambemContorno` the
// window's bounding shape follows the same rectangles, for screens where no compositing
// manager blends its transparent pixels.
void definir(xcb_connection_t* conexao, std::uint32_t janela, const std::vector<QRect>& retangulos,
             bool tambemContorno);

// Whether a compositing manager runs on X screen `tela`: the selection _NET_WM_CM_S<tela> has
// an owner.
bool haCompositor(xcb_connection_t* conexao, int tela);

}  // namespace FeskNotch::FormaDeEntradaX
