#include "FeskNotch/Plataforma/Linux/FormasDasJanelasX.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FeskNotch/Plataforma/Linux/RespostaX.h"

namespace FeskNotch {

namespace {

// The screen $DISPLAY names (":0.1" is screen 1), as the toolkit connected to it.
int telaDoDisplay() {
    char* maquina = nullptr;
    int display = 0;
    int tela = 0;
    if (!xcb_parse_display(nullptr, &maquina, &display, &tela)) tela = 0;
    std::free(maquina);
    return tela;
}

void definir(xcb_connection_t* conexao, xcb_window_t janela, xcb_shape_kind_t tipo,
             const QRegion& regiao) {
    std::vector<xcb_rectangle_t> xcb;
    xcb.reserve(static_cast<std::size_t>(regiao.rectCount()));
    for (const QRect& r : regiao) {
        xcb.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                       static_cast<std::uint16_t>(r.width()),
                       static_cast<std::uint16_t>(r.height())});
    }
    xcb_shape_rectangles(conexao, XCB_SHAPE_SO_SET, tipo, XCB_CLIP_ORDERING_UNSORTED, janela, 0, 0,
                         static_cast<std::uint32_t>(xcb.size()), xcb.data());
}

}  // namespace

FormasDasJanelasX::FormasDasJanelasX(xcb_connection_t* conexao, QObject* parent)
    : QObject(parent), conexao_(conexao) {
    const int tela = telaDoDisplay();
    selecao_ = atomoX(conexao_, "_NET_WM_CM_S" + std::to_string(tela));
    xcb_window_t raiz = XCB_WINDOW_NONE;
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conexao_)); it.rem;
         xcb_screen_next(&it), ++n) {
        if (n == tela) raiz = it.data->root;
    }

    // The news first, then the owner now: a manager starting in between is not missed.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conexao_, &xcb_xfixes_id);
    if (selecao_ != XCB_ATOM_NONE && raiz != XCB_WINDOW_NONE && xfixes && xfixes->present &&
        respostaX(xcb_xfixes_query_version_reply(conexao_, xcb_xfixes_query_version(conexao_, 5, 0),
                                                 nullptr))) {
        primeiroEventoXFixes_ = xfixes->first_event;
        xcb_xfixes_select_selection_input(
            conexao_, raiz, selecao_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        vigiando_ = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    if (selecao_ != XCB_ATOM_NONE) {
        if (auto dono = respostaX(xcb_get_selection_owner_reply(
                conexao_, xcb_get_selection_owner(conexao_, selecao_), nullptr)))
            dono_ = dono->owner;
    }
}

FormasDasJanelasX::~FormasDasJanelasX() {
    if (vigiando_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FormasDasJanelasX::nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*) {
    if (!vigiando_ || tipo != "xcb_generic_event_t") return false;
    const auto* evento = static_cast<const xcb_generic_event_t*>(mensagem);
    if ((evento->response_type & 0x7f) != primeiroEventoXFixes_ + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto* aviso = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(evento);
    if (aviso->selection != selecao_ || aviso->owner == dono_) return false;
    dono_ = aviso->owner;
    emit compositorMudou();
    // The toolkit follows the same selection.
    return false;
}

bool FormasDasJanelasX::aplicar(QWindow& janela, const QRegion& entrada, const QRegion& desenho) {
    const auto id = static_cast<xcb_window_t>(janela.winId());
    const auto [lugar, nova] = janelas_.try_emplace(id);
    if (nova) {
        // A later window may get the same id.
        connect(&janela, &QObject::destroyed, this, [this, id] { janelas_.erase(id); });
    }
    Enviado& enviado = lugar->second;
    const bool recortar = dono_ == XCB_WINDOW_NONE;
    bool mandou = false;
    if (nova || enviado.entrada != entrada) {
        definir(conexao_, id, XCB_SHAPE_SK_INPUT, entrada);
        enviado.entrada = entrada;
        mandou = true;
    }
    if (recortar && (!enviado.recortada || enviado.desenho != desenho)) {
        definir(conexao_, id, XCB_SHAPE_SK_BOUNDING, desenho);
        enviado.desenho = desenho;
        mandou = true;
    } else if (!recortar && enviado.recortada) {
        // Back to the whole window.
        xcb_shape_mask(conexao_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
        mandou = true;
    }
    enviado.recortada = recortar;
    if (mandou) xcb_flush(conexao_);
    return recortar;
}

}  // namespace FeskNotch
