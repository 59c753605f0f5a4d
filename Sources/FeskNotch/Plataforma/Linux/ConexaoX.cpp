#include "ConexaoX.h"

#include <QTimer>
#include <cstdlib>

#include "RespostaX.h"

namespace FeskNotch {

ConexaoX::ConexaoX(Tratar tratar) : tratar_(std::move(tratar)) {
    conexao_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conexao_)) return;
    notificador_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conexao_), QSocketNotifier::Read);
    QObject::connect(notificador_.get(), &QSocketNotifier::activated, [this] { drenar(); });
}

ConexaoX::~ConexaoX() {
    *viva_ = false;
    notificador_.reset();
    xcb_disconnect(conexao_);
}

xcb_atom_t ConexaoX::atomo(const char* nome) const {
    return atomoX(conexao_, nome);
}

xcb_window_t ConexaoX::janelaOculta(std::uint32_t eventos) const {
    const xcb_window_t raiz = xcb_setup_roots_iterator(xcb_get_setup(conexao_)).data->root;
    const xcb_window_t janela = xcb_generate_id(conexao_);
    xcb_create_window(conexao_, XCB_COPY_FROM_PARENT, janela, raiz, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &eventos);
    return janela;
}

void ConexaoX::pedirDrenagem() {
    if (drenagemPedida_) return;
    drenagemPedida_ = true;
    QTimer::singleShot(0, [this, viva = viva_] {
        if (*viva) drenar();
    });
}

void ConexaoX::drenar() {
    drenagemPedida_ = false;
    xcb_flush(conexao_);
    while (xcb_generic_event_t* e = xcb_poll_for_event(conexao_)) {
        // Errors (response type 0) of requests nobody checks, such as a refused key grab.
        if (e->response_type != 0) tratar_(*e);
        std::free(e);
    }
}

}  // namespace FeskNotch
