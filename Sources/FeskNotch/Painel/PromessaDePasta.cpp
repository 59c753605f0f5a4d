#include "FeskNotch/Painel/PromessaDePasta.h"

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSysInfo>
#include <cstdlib>
#include <memory>

#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

namespace fs = std::filesystem;

QPointer<PromessaDePasta> atual;

xcb_atom_t atomo(xcb_connection_t* conexao, const std::string& nome) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> resposta(
        xcb_intern_atom_reply(
            conexao,
            xcb_intern_atom(conexao, 0, static_cast<std::uint16_t>(nome.size()), nome.data()),
            nullptr),
        &std::free);
    return resposta ? resposta->atom : XCB_NONE;
}

bool igualSemCaixa(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text with every "%XX" made its byte; none when a "%" is not followed by two hex digits.
std::optional<std::string> decodificado(const std::string& texto) {
    std::string saida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '%') {
            saida += texto[i];
            continue;
        }
        if (i + 2 >= texto.size()) return std::nullopt;
        const int alto = valorHex(texto[i + 1]);
        const int baixo = valorHex(texto[i + 2]);
        if (alto < 0 || baixo < 0) return std::nullopt;
        saida += static_cast<char>(alto * 16 + baixo);
        i += 2;
    }
    return saida;
}

}  // namespace

PromessaDePasta::PromessaDePasta(std::string nome, std::function<void(const fs::path&)> criada,
                                 std::function<void(const fs::filesystem_error&)> falhou)
    : nome_(std::move(nome)), criada_(std::move(criada)), falhou_(std::move(falhou)) {
    if (atual) atual->encerrar();
    atual = this;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        conexao_ = x11->connection();
    if (!conexao_) return;
    xds_ = atomo(conexao_, formato);
    selecao_ = atomo(conexao_, "XdndSelection");
    finalizado_ = atomo(conexao_, "XdndFinished");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

PromessaDePasta::~PromessaDePasta() {
    retirar();
}

std::optional<std::pair<fs::path, std::string>> PromessaDePasta::destino(const std::string& uri) {
    if (uri.size() < 5 || !igualSemCaixa(uri.substr(0, 5), "file:")) return std::nullopt;
    std::string resto = uri.substr(5);
    std::string maquina;
    if (resto.rfind("//", 0) == 0) {
        const auto barra = resto.find('/', 2);
        if (barra == std::string::npos) return std::nullopt;
        maquina = resto.substr(2, barra - 2);
        resto.erase(0, barra);
    }
    if (!maquina.empty() && !igualSemCaixa(maquina, "localhost") &&
        !igualSemCaixa(maquina, QSysInfo::machineHostName().toStdString()))
        return std::nullopt;
    const auto caminho = decodificado(resto);
    if (!caminho || caminho->empty() || caminho->front() != '/' ||
        caminho->find('\0') != std::string::npos)
        return std::nullopt;
    const auto barra = caminho->rfind('/');
    std::string nome = caminho->substr(barra + 1);
    if (nome.empty() || nome == "." || nome == "..") return std::nullopt;
    return std::pair{fs::path(barra == 0 ? "/" : caminho->substr(0, barra)), std::move(nome)};
}

bool PromessaDePasta::oferecer() {
    if (!conexao_ || encerrada_) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> dono(
        xcb_get_selection_owner_reply(conexao_, xcb_get_selection_owner(conexao_, selecao_),
                                      nullptr),
        &std::free);
    if (!dono || dono->owner == XCB_NONE) return false;
    janela_ = dono->owner;
    xcb_change_property(conexao_, XCB_PROP_MODE_REPLACE, janela_, xds_,
                        atomo(conexao_, "text/plain"), 8, static_cast<std::uint32_t>(nome_.size()),
                        nome_.data());
    xcb_flush(conexao_);
    return true;
}

void PromessaDePasta::terminouArrasto(bool aceito) {
    aceito_ = aceito;
    if (!aceito || janela_ == XCB_NONE) encerrar();
}

bool PromessaDePasta::nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr*) {
    if (encerrada_ || janela_ == XCB_NONE || tipo != "xcb_generic_event_t") return false;
    const auto* evento = static_cast<const xcb_generic_event_t*>(mensagem);
    switch (evento->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto& pedido = *reinterpret_cast<const xcb_selection_request_event_t*>(evento);
            if (pedido.owner != janela_ || pedido.selection != selecao_ || pedido.target != xds_)
                return false;
            responder(pedido);
            return true;
        }
        case XCB_CLIENT_MESSAGE: {
            // A target that finished without asking: nothing more will come.
            const auto& aviso = *reinterpret_cast<const xcb_client_message_event_t*>(evento);
            if (aceito_ && aviso.window == janela_ && aviso.type == finalizado_) encerrar();
            return false;
        }
        default:
            return false;
    }
}

void PromessaDePasta::responder(const xcb_selection_request_event_t& pedido) {
    char resposta = 'E';
    if (const auto lugar = destino(uriEscrita())) {
        try {
            const fs::path pasta = Modelo::criarPasta(lugar->second, lugar->first);
            resposta = 'S';
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [criada = criada_, pasta] { criada(pasta); },
                Qt::QueuedConnection);
        } catch (const fs::filesystem_error& erro) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [falhou = falhou_, erro] { falhou(erro); },
                Qt::QueuedConnection);
        }
    }
    // A requestor of the old convention names no property: the target stands for it.
    const xcb_atom_t propriedade = pedido.property != XCB_NONE ? pedido.property : pedido.target;
    xcb_change_property(conexao_, XCB_PROP_MODE_REPLACE, pedido.requestor, propriedade,
                        XCB_ATOM_STRING, 8, 1, &resposta);
    xcb_selection_notify_event_t aviso{};
    aviso.response_type = XCB_SELECTION_NOTIFY;
    aviso.time = pedido.time;
    aviso.requestor = pedido.requestor;
    aviso.selection = pedido.selection;
    aviso.target = pedido.target;
    aviso.property = propriedade;
    xcb_send_event(conexao_, 0, pedido.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&aviso));
    xcb_flush(conexao_);
    encerrar();
}

std::string PromessaDePasta::uriEscrita() const {
    // 64 KiB: far more than any path, and a bound on what another program can make us read.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> valor(
        xcb_get_property_reply(
            conexao_,
            xcb_get_property(conexao_, 0, janela_, xds_, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536 / 4),
            nullptr),
        &std::free);
    if (!valor || valor->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(valor.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(valor.get())));
}

void PromessaDePasta::encerrar() {
    if (encerrada_) return;
    retirar();
    deleteLater();
}

void PromessaDePasta::retirar() {
    if (encerrada_) return;
    encerrada_ = true;
    if (!conexao_) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (janela_ != XCB_NONE) {
        xcb_delete_property(conexao_, janela_, xds_);
        xcb_flush(conexao_);
    }
}

}  // namespace FeskNotch
