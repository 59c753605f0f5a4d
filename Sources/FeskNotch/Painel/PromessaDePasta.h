#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace FeskNotch {

// The folder promised by a drag out of the panel, kept by the X direct-save protocol
// (XdndDirectSave0) on top of Qt's own drag: the name is offered on the window that owns
// XdndSelection; at the drop the target writes there the URI of the place it chose and asks for
// the conversion to XdndDirectSave0; the folder is made at that place (Modelo::criarPasta) and
// the target told "S" (made) or "E" (not made). Targets that do not speak the protocol do not
// take the drag, whose only type is that one. One promise at a time: a newer one ends the older.
// A promise deletes itself once answered, withdrawn or finished by the target.
class PromessaDePasta : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // The drag's one data format: its atom in the type list is what a target looks for.
    static constexpr const char* formato = "XdndDirectSave0";

    // `nome` is offered to the target; later, on the main thread, `criada` runs with the folder
    // made, or `falhou` with the system's refusal to make it.
    PromessaDePasta(std::string nome, std::function<void(const std::filesystem::path&)> criada,
                    std::function<void(const std::filesystem::filesystem_error&)> falhou);
    ~PromessaDePasta() override;

    // The parent folder and the name a URI written by a drop target names: only a "file:" URI
    // of this machine whose percent-decoded path is absolute, holds no NUL and ends in a name
    // other than "", "." and "..".
    static std::optional<std::pair<std::filesystem::path, std::string>> destino(
        const std::string& uri);

    // Publishes the name, once the drag runs (Qt owns XdndSelection from then on). False when
    // there is no X connection or no drag.
    bool oferecer();
    // The drag ended; with the drop taken the promise waits for the target's question,
    // otherwise it is withdrawn.
    void terminouArrasto(bool aceito);

protected:
    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

private:
    void responder(const xcb_selection_request_event_t& pedido);
    std::string uriEscrita() const;
    // Stops listening and takes the offered name back, then deletes the promise.
    void encerrar();
    void retirar();

    std::string nome_;
    std::function<void(const std::filesystem::path&)> criada_;
    std::function<void(const std::filesystem::filesystem_error&)> falhou_;
    xcb_connection_t* conexao_ = nullptr;
    xcb_window_t janela_ = XCB_NONE;
    xcb_atom_t xds_ = XCB_NONE;
    xcb_atom_t selecao_ = XCB_NONE;
    xcb_atom_t finalizado_ = XCB_NONE;
    bool aceito_ = false;
    bool encerrada_ = false;
};

}  // namespace FeskNotch
