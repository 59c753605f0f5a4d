#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRegion>
#include <cstdint>
#include <map>

class QWindow;

namespace FeskNotch {

// The shapes of the toolkit's X windows: where each takes the pointer and, on a screen that no
// compositing manager blends (transparent pixels would show black there), what of it shows at
// all. Follows the compositing manager of $DISPLAY's screen through XFixes news of the owner of
// its selection _NET_WM_CM_S<screen>, so one that starts, ends or takes over from another later
// is seen. Installed on the application's event dispatch for as long as it lives.
class FormasDasJanelasX final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // `conexao`: the toolkit's own connection, on which its windows live.
    explicit FormasDasJanelasX(xcb_connection_t* conexao, QObject* parent = nullptr);
    ~FormasDasJanelasX() override;

    // Shapes `janela` (regions in its device pixels): it takes the pointer only inside `entrada`
    // and, without a compositing manager, shows only `desenho`. Answers whether it is cut to
    // `desenho`. Only what changed since the window's last call goes to the server.
    bool aplicar(QWindow& janela, const QRegion& entrada, const QRegion& desenho);

    bool nativeEventFilter(const QByteArray& tipo, void* mensagem, qintptr* resultado) override;

signals:
    // A compositing manager came, went or took over from another (the selection changed owner):
    // the windows want shaping again, and perhaps more.
    void compositorMudou();

private:
    struct Enviado {
        QRegion entrada;
        bool recortada = false;
        QRegion desenho;
    };

    xcb_connection_t* conexao_;
    xcb_atom_t selecao_ = XCB_ATOM_NONE;
    std::uint8_t primeiroEventoXFixes_ = 0;
    bool vigiando_ = false;
    // The selection's owner: none without a compositing manager.
    xcb_window_t dono_ = XCB_WINDOW_NONE;
    std::map<xcb_window_t, Enviado> janelas_;
};

}  // namespace FeskNotch
