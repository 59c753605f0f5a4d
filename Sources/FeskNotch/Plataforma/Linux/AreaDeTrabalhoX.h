#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace FeskNotch {

// The desktop (workspace) shown on an X display: announces every change of the root window's
// _NET_CURRENT_DESKTOP, as the window manager writes it. Installed on the application's event
// dispatch for as long as it lives.
class AreaDeTrabalhoX final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    AreaDeTrabalhoX(xcb_connection_t* conexao, xcb_window_t raiz, QObject* parent = nullptr);
    ~AreaDeTrabalhoX() override;

    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

signals:
    void mudou();

private:
    xcb_window_t raiz_;
    xcb_atom_t atual_ = XCB_NONE;
};

}  // namespace FeskNotch
