#pragma once

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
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

// Whether the keyboard's focus is on the window.
inline bool temFoco(xcb_connection_t* c, xcb_window_t janela) {
    auto* foco = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool dela = foco && foco->focus == janela;
    std::free(foco);
    return dela;
}

}  // namespace FeskTestes
