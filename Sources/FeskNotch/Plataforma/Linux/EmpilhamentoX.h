#pragma once

#include <xcb/xcb.h>

#include <QObject>

#include "ConexaoX.h"

namespace FeskNotch {

// The stacking of the top-level windows of the X display, for windows that bypass the window
// manager and still keep above the windows it handles, as a dock does: announces, once a turn of
// the event loop, that such a window was mapped or moved in the stack, and puts a window of ours
// back above them. Windows that bypass the window manager too (menus, tooltips, notifications)
// come and go above the rest: they are neither announced nor covered.
class EmpilhamentoX final : public QObject {
    Q_OBJECT

public:
    // Connects to $DISPLAY; without a connection nothing is ever announced.
    explicit EmpilhamentoX(QObject* parent = nullptr);

    // When mapped windows the window manager handles lie above `janela` among its siblings,
    // restacks it right above the highest of them.
    void trazerAcima(xcb_window_t janela);

signals:
    void mudou();

private:
    void tratar(const xcb_generic_event_t& evento);

    ConexaoX conexao_;
    bool avisoPedido_ = false;
};

}  // namespace FeskNotch
