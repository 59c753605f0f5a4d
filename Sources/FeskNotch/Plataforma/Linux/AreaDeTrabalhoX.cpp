#include "FeskNotch/Plataforma/Linux/AreaDeTrabalhoX.h"

#include <QCoreApplication>
#include <cstdlib>

#include "FeskNotch/Plataforma/Linux/RespostaX.h"

namespace FeskNotch {

AreaDeTrabalhoX::AreaDeTrabalhoX(xcb_connection_t* conexao, xcb_window_t raiz, QObject* parent)
    : QObject(parent), raiz_(raiz) {
    atual_ = atomoX(conexao, "_NET_CURRENT_DESKTOP");
    // The root's property changes reach this connection only once it asks for them; the mask
    // replaces the connection's own, so what the toolkit selected there is kept.
    std::uint32_t mascara = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (auto* atributos = xcb_get_window_attributes_reply(
            conexao, xcb_get_window_attributes(conexao, raiz_), nullptr)) {
        mascara |= atributos->your_event_mask;
        std::free(atributos);
    }
    xcb_change_window_attributes(conexao, raiz_, XCB_CW_EVENT_MASK, &mascara);
    xcb_flush(conexao);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

AreaDeTrabalhoX::~AreaDeTrabalhoX() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool AreaDeTrabalhoX::nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*) {
    if (tipo != "xcb_generic_event_t" || atual_ == XCB_NONE) return false;
    const auto* evento = static_cast<const xcb_generic_event_t*>(mensagem);
    if ((evento->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* propriedade = reinterpret_cast<const xcb_property_notify_event_t*>(evento);
    if (propriedade->window == raiz_ && propriedade->atom == atual_) emit mudou();
    return false;
}

}  // namespace FeskNotch
