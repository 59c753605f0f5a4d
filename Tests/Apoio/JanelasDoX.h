#pragma once

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace FeskTestes {

// What the tests and the helper programs beside them ask an X server about other clients'
// windows. Replies are freed here; nothing is kept.

// The mapped children of `raiz` that bypass the window manager, bottom to top.
inline std::vector<xcb_window_t> janelasSoltas(xcb_connection_t* c, xcb_window_t raiz) {
    std::vector<xcb_window_t> soltas;
    auto* arvore = xcb_query_tree_reply(c, xcb_query_tree(c, raiz), nullptr);
    if (!arvore) return soltas;
    const xcb_window_t* filhos = xcb_query_tree_children(arvore);
    for (int i = 0; i < xcb_query_tree_children_length(arvore); ++i) {
        auto* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, filhos[i]), nullptr);
        if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
            soltas.push_back(filhos[i]);
        std::free(a);
    }
    std::free(arvore);
    return soltas;
}

// Whether `janela` lies above `outra` among the children of `raiz`.
inline bool acimaDe(xcb_connection_t* c, xcb_window_t raiz, xcb_window_t janela,
                    xcb_window_t outra) {
    auto* arvore = xcb_query_tree_reply(c, xcb_query_tree(c, raiz), nullptr);
    if (!arvore) return false;
    const xcb_window_t* filhos = xcb_query_tree_children(arvore);
    const xcb_window_t* fim = filhos + xcb_query_tree_children_length(arvore);
    const xcb_window_t* dela = std::find(filhos, fim, janela);
    const bool acima = dela != fim && std::find(filhos, dela, outra) != dela;
    std::free(arvore);
    return acima;
}

// Position (in its parent) and size; all zero when the window is gone.
inline xcb_rectangle_t geometria(xcb_connection_t* c, xcb_window_t janela) {
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, janela), nullptr);
    if (!g) return {};
    const xcb_rectangle_t r{g->x, g->y, g->width, g->height};
    std::free(g);
    return r;
}

// The rectangles of one of the window's shapes (window coordinates): the whole window for a
// shape it never set; none when the window is gone.
inline std::vector<xcb_rectangle_t> forma(xcb_connection_t* c, xcb_window_t janela,
                                          xcb_shape_kind_t tipo) {
    std::vector<xcb_rectangle_t> retangulos;
    auto* r = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, janela, tipo), nullptr);
    if (!r) return retangulos;
    const xcb_rectangle_t* lista = xcb_shape_get_rectangles_rectangles(r);
    retangulos.assign(lista, lista + xcb_shape_get_rectangles_rectangles_length(r));
    std::free(r);
    return retangulos;
}

// Whether one of the window's shapes holds the point (window coordinates).
inline bool naForma(xcb_connection_t* c, xcb_window_t janela, xcb_shape_kind_t tipo, int x, int y) {
    bool dentro = false;
    for (const auto& q : forma(c, janela, tipo))
        dentro = dentro || (x >= q.x && x < q.x + q.width && y >= q.y && y < q.y + q.height);
    return dentro;
}

// Whether the window's input shape holds the point (window coordinates).
inline bool recebeEm(xcb_connection_t* c, xcb_window_t janela, int x, int y) {
    return naForma(c, janela, XCB_SHAPE_SK_INPUT, x, y);
}

// Whether the window is cut to a bounding shape of its own (else it shows whole).
inline bool recortada(xcb_connection_t* c, xcb_window_t janela) {
    auto* r = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, janela), nullptr);
    const bool sim = r && r->bounding_shaped;
    std::free(r);
    return sim;
}

// The class part of the window's WM_CLASS (its application's name); empty without one.
inline std::string classe(xcb_connection_t* c, xcb_window_t janela) {
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, janela, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string texto;
    if (r) {
        texto.assign(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<std::size_t>(xcb_get_property_value_length(r)));
    }
    std::free(r);
    // Instance, NUL, class, NUL.
    const auto fim = texto.find('\0');
    if (fim == std::string::npos) return {};
    const std::string resto = texto.substr(fim + 1);
    return resto.substr(0, resto.find('\0'));
}

// Where the keyboard's focus is: a window, PointerRoot (1) or none (0).
inline xcb_window_t foco(xcb_connection_t* c) {
    auto* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t janela = r ? r->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(r);
    return janela;
}

// Whether the keyboard's focus is on the window.
inline bool temFoco(xcb_connection_t* c, xcb_window_t janela) {
    return foco(c) == janela;
}

inline xcb_atom_t atomoDe(xcb_connection_t* c, std::string_view nome) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(nome.size()), nome.data()), nullptr);
    const xcb_atom_t atomo = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atomo;
}

// The owner of a selection (WM_S0 for the window manager of screen 0, _NET_WM_CM_S0 for its
// compositing manager); none when nobody owns it.
inline xcb_window_t donoDaSelecao(xcb_connection_t* c, std::string_view selecao) {
    auto* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atomoDe(c, selecao)), nullptr);
    const xcb_window_t dono = r ? r->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(r);
    return dono;
}

// The window a window manager says is active (_NET_ACTIVE_WINDOW on the root); none without one.
inline xcb_window_t janelaAtiva(xcb_connection_t* c, xcb_window_t raiz) {
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, raiz, atomoDe(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t ativa = XCB_WINDOW_NONE;
    if (r && xcb_get_property_value_length(r) >= 4)
        std::memcpy(&ativa, xcb_get_property_value(r), sizeof ativa);
    std::free(r);
    return ativa;
}

}  // namespace FeskTestes
