#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EsperarAte.h"
#include "FilhoDoTeste.h"
#include "JanelasDoX.h"
#include "ProcessoDeFundo.h"

namespace FeskTestes {

// A window manager on a test's X server, as a desktop session runs one: started by the test and
// ended with the object (one that another manager replaced has ended already).
class GerenteDeJanelas {
public:
    // Whether `programa` is an executable on PATH: a test that needs it skips without it.
    static bool instalado(const std::string& programa) { return !executavel(programa).empty(); }

    // Runs `comando` on `display` with `ambiente` added and waits up to 20 s for it to take the
    // screen over (a new owner of the selection WM_S0) and to manage a window mapped then: some
    // drop the map requests that come while they start, so the probe is mapped again until one
    // shows. `gerindo` tells whether all that happened.
    GerenteDeJanelas(const std::string& display, std::vector<std::string> comando,
                     std::map<std::string, std::string> ambiente) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const xcb_window_t raiz = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_window_t antes = donoDaSelecao(c, "WM_S0");
        ambiente["DISPLAY"] = display;
        processo_ = std::make_unique<ProcessoDeFundo>(comando, ambiente);
        gerindo_ = ate([&] {
            const xcb_window_t dono = donoDaSelecao(c, "WM_S0");
            return dono != XCB_WINDOW_NONE && dono != antes;
        });
        const xcb_window_t sonda = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, sonda, raiz, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto enquadrada = [&] {
            auto* arvore = xcb_query_tree_reply(c, xcb_query_tree(c, sonda), nullptr);
            const bool sim = arvore && arvore->parent != raiz;
            std::free(arvore);
            return sim;
        };
        gerindo_ = gerindo_ && ate([&] {
                       xcb_unmap_window(c, sonda);
                       xcb_map_window(c, sonda);
                       xcb_flush(c);
                       return ate(enquadrada, 1000);
                   });
        xcb_destroy_window(c, sonda);
        xcb_disconnect(c);
    }

    bool gerindo() const { return gerindo_; }

private:
    std::unique_ptr<ProcessoDeFundo> processo_;
    bool gerindo_ = false;
};

}  // namespace FeskTestes
