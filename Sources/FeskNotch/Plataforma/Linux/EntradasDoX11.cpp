#include "EntradasDoX11.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <cstdlib>
#include <utility>

#include "RespostaX.h"

namespace FeskNotch {

namespace {

// Reads the drag list's property of `janela` and deletes it: the deletion is what tells an owner
// sending in parts to send the next one.
RespostaX<xcb_get_property_reply_t> tirarPropriedade(ConexaoX& conexao, xcb_window_t janela,
                                                     xcb_atom_t propriedade) {
    xcb_connection_t* c = conexao.c();
    auto r = respostaX(xcb_get_property_reply(
        c,
        xcb_get_property(c, 1, janela, propriedade, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         EntradasDoX11::maximoDaLista / 4),
        nullptr));
    conexao.pedirDrenagem();
    return r;
}

// Root pixels to Qt's logical coordinates: each screen keeps its top left corner and scales the
// rest by its device pixel ratio.
std::optional<QPointF> logico(QPoint nativo) {
    for (QScreen* tela : QGuiApplication::screens()) {
        const QRect g = tela->geometry();
        const qreal razao = tela->devicePixelRatio();
        const QRect emPixels(g.topLeft(), g.size() * razao);
        if (emPixels.contains(nativo))
            return QPointF(g.topLeft()) + QPointF(nativo - g.topLeft()) / razao;
    }
    return std::nullopt;
}

}  // namespace

EntradasDoX11::EntradasDoX11(QObject* parent)
    : Entradas(parent), conexao_([this](const xcb_generic_event_t& e) { tratar(e); }) {
    prazo_.setSingleShot(true);
    prazo_.setInterval(2000);
    connect(&prazo_, &QTimer::timeout, this, [this] { terminarLeitura(0); });
    if (!conexao_.valida()) return;
    xcb_connection_t* c = conexao_.c();

    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    const xcb_query_extension_reply_t* xf = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xi || !xi->present || !xf || !xf->present) return;
    auto versao = respostaX(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    auto versaoXFixes =
        respostaX(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!versao || versao->major_version < 2 ||
        (versao->major_version == 2 && versao->minor_version < 2) || !versaoXFixes)
        return;
    xinput_ = xi->major_opcode;
    primeiroEventoXFixes_ = xf->first_event;
    selecao_ = conexao_.atomo("XdndSelection");
    listaDeUris_ = conexao_.atomo("text/uri-list");
    propriedade_ = conexao_.atomo("FESK_ARRASTO");
    incr_ = conexao_.atomo("INCR");

    struct {
        xcb_input_event_mask_t cabeca;
        std::uint32_t mascara;
    } mascara{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                  XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    conexao_.paraCadaRaiz([&](const xcb_screen_t& tela) {
        xcb_input_xi_select_events(c, tela.root, 1, &mascara.cabeca);
        xcb_xfixes_select_selection_input(c, tela.root, selecao_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    });
    // Where the drag's list is delivered.
    janela_ = conexao_.janelaOculta(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(c);
    valida_ = true;
    conexao_.pedirDrenagem();
}

EntradasDoX11::~EntradasDoX11() = default;

void EntradasDoX11::tratar(const xcb_generic_event_t& e) {
    const std::uint8_t tipo = e.response_type & 0x7f;
    if (tipo == XCB_GE_GENERIC) {
        tratarXInput(e);
    } else if (tipo == primeiroEventoXFixes_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(e);
        if (n.selection == selecao_ && n.owner != XCB_WINDOW_NONE) ++contagem_;
    } else if (tipo == XCB_SELECTION_NOTIFY) {
        selecaoConvertida(reinterpret_cast<const xcb_selection_notify_event_t&>(e));
    } else if (tipo == XCB_PROPERTY_NOTIFY) {
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        if (p.window == janela_ && p.atom == propriedade_ && p.state == XCB_PROPERTY_NEW_VALUE &&
            emPartes_)
            parteDaLista();
    }
}

void EntradasDoX11::tratarXInput(const xcb_generic_event_t& e) {
    const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(e);
    if (ge.extension != xinput_) return;
    const auto& bruto = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(e);
    switch (ge.event_type) {
        case XCB_INPUT_RAW_MOTION:
            instanteDoMovimento_ = reinterpret_cast<const xcb_input_raw_motion_event_t&>(e).time;
            // One pointer query per drained batch, not per event.
            if (!movimentoPendente_) {
                movimentoPendente_ = true;
                QMetaObject::invokeMethod(this, &EntradasDoX11::fimDoLote, Qt::QueuedConnection);
            }
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            if (bruto.detail == 1 || bruto.detail == 3) {
                fimDoLote();
                emit apertou(static_cast<int>(bruto.detail), ponteiro().first, bruto.time);
            }
            break;
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            if (bruto.detail == 1) {
                fimDoLote();
                emit soltouBotao1();
            }
            break;
        default:
            break;
    }
}

void EntradasDoX11::fimDoLote() {
    if (!movimentoPendente_) return;
    movimentoPendente_ = false;
    const auto [onde, botao1] = ponteiro();
    emit moveu(onde, botao1);
}

std::pair<std::optional<QPointF>, bool> EntradasDoX11::ponteiro() {
    xcb_connection_t* c = conexao_.c();
    std::pair<std::optional<QPointF>, bool> achado{std::nullopt, false};
    conexao_.paraCadaRaiz([&](const xcb_screen_t& tela) {
        if (achado.first) return;
        auto r = respostaX(xcb_query_pointer_reply(c, xcb_query_pointer(c, tela.root), nullptr));
        if (!r || !r->same_screen) return;
        achado = {logico(QPoint(r->root_x, r->root_y)), (r->mask & XCB_BUTTON_MASK_1) != 0};
    });
    conexao_.pedirDrenagem();
    return achado;
}

void EntradasDoX11::lerArrasto(std::function<void(int arquivos)> resposta) {
    if (resposta_) return;
    if (!valida_) {
        resposta(0);
        return;
    }
    resposta_ = std::move(resposta);
    emPartes_ = false;
    lida_.clear();
    // Some drag sources (Qt's among them) hand their data over only for the time of the last
    // motion they handled, which is the last raw motion's; a refusal is read again on the next.
    xcb_convert_selection(conexao_.c(), janela_, selecao_, listaDeUris_, propriedade_,
                          instanteDoMovimento_);
    xcb_flush(conexao_.c());
    prazo_.start();
}

void EntradasDoX11::selecaoConvertida(const xcb_selection_notify_event_t& e) {
    if (!resposta_ || emPartes_ || e.requestor != janela_ || e.selection != selecao_) return;
    if (e.property == XCB_ATOM_NONE) {
        terminarLeitura(0);
        return;
    }
    auto r = tirarPropriedade(conexao_, janela_, propriedade_);
    if (!r) {
        terminarLeitura(0);
    } else if (r->type == incr_) {
        emPartes_ = true;
        xcb_flush(conexao_.c());
    } else if (r->bytes_after > 0 || r->format != 8) {
        terminarLeitura(0);
    } else {
        terminarLeitura(
            contarArquivos(QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                                      xcb_get_property_value_length(r.get()))));
    }
}

void EntradasDoX11::parteDaLista() {
    auto r = tirarPropriedade(conexao_, janela_, propriedade_);
    xcb_flush(conexao_.c());
    if (!r || (r->format != 8 && xcb_get_property_value_length(r.get()) > 0)) {
        terminarLeitura(0);
        return;
    }
    const int tamanho = xcb_get_property_value_length(r.get());
    if (tamanho == 0) {
        terminarLeitura(contarArquivos(lida_));
        return;
    }
    lida_.append(static_cast<const char*>(xcb_get_property_value(r.get())), tamanho);
    if (lida_.size() > maximoDaLista) terminarLeitura(0);
}

void EntradasDoX11::terminarLeitura(int arquivos) {
    prazo_.stop();
    emPartes_ = false;
    lida_.clear();
    if (auto resposta = std::exchange(resposta_, nullptr)) resposta(arquivos);
}

int EntradasDoX11::contarArquivos(const QByteArray& lista) {
    int n = 0;
    for (const QByteArray& linha : lista.split('\n')) {
        const QByteArray limpa = linha.trimmed();
        if (limpa.isEmpty() || limpa.startsWith('#')) continue;
        const QUrl url(QString::fromUtf8(limpa), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("file") &&
            (url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            ++n;
    }
    return n;
}

}  // namespace FeskNotch
