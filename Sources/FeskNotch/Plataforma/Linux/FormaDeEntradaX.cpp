#include "FeskNotch/Plataforma/Linux/FormaDeEntradaX.h"

#include <xcb/shape.h>

#include <cstdlib>
#include <string>

namespace FeskNotch::FormaDeEntradaX {

void definir(xcb_connection_t* conexao, std::uint32_t janela, const std::vector<QRect>& retangulos,
             bool tambemContorno) {
    std::vector<xcb_rectangle_t> xcb;
    xcb.reserve(retangulos.size());
    for (const QRect& r : retangulos) {
        xcb.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                       static_cast<std::uint16_t>(r.width()),
                       static_cast<std::uint16_t>(r.height())});
    }
    const auto aplicar = [&](xcb_shape_kind_t tipo) {
        xcb_shape_rectangles(conexao, XCB_SHAPE_SO_SET, tipo, XCB_CLIP_ORDERING_UNSORTED, janela, 0,
                             0, static_cast<std::uint32_t>(xcb.size()), xcb.data());
    };
    aplicar(XCB_SHAPE_SK_INPUT);
    if (tambemContorno) aplicar(XCB_SHAPE_SK_BOUNDING);
    xcb_flush(conexao);
}

bool haCompositor(xcb_connection_t* conexao, int tela) {
    const std::string nome = "_NET_WM_CM_S" + std::to_string(tela);
    xcb_intern_atom_reply_t* atomo = xcb_intern_atom_reply(
        conexao, xcb_intern_atom(conexao, 0, static_cast<std::uint16_t>(nome.size()), nome.c_str()),
        nullptr);
    if (!atomo) return false;
    xcb_get_selection_owner_reply_t* dono = xcb_get_selection_owner_reply(
        conexao, xcb_get_selection_owner(conexao, atomo->atom), nullptr);
    const bool ha = dono && dono->owner != XCB_NONE;
    std::free(dono);
    std::free(atomo);
    return ha;
}

}  // namespace FeskNotch::FormaDeEntradaX
