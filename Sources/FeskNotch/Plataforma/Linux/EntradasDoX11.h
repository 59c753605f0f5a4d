#pragma once

#include <QByteArray>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "ConexaoX.h"
#include "FeskNotch/Plataforma/Entradas.h"

namespace FeskNotch {

// The pointer and drags of the whole X11 desktop: XInput 2.2 raw events on every root (they still
// arrive while another client holds a grab, as during a file manager's drag), XFixes news of each
// new owner of the drag selection, and the drag's file list read as text/uri-list without ever
// blocking on its owner.
class EntradasDoX11 final : public Entradas {
    Q_OBJECT

public:
    explicit EntradasDoX11(QObject* parent = nullptr);
    ~EntradasDoX11() override;

    // Whether the X server offered what the watch needs; without it nothing is ever seen.
    bool valida() const { return valida_; }

    std::int64_t contagemDoArrasto() const override { return contagem_; }
    void lerArrasto(std::function<void(int arquivos)> resposta) override;

    // The number of local file URLs (file scheme, empty host or "localhost") in a text/uri-list.
    static int contarArquivos(const QByteArray& lista);

    // A drag's list longer than this is not read.
    static constexpr qsizetype maximoDaLista = 1 << 20;

private:
    void tratar(const xcb_generic_event_t& e);
    void tratarXInput(const xcb_generic_event_t& e);
    void fimDoLote();
    void selecaoConvertida(const xcb_selection_notify_event_t& e);
    void parteDaLista();
    // Ends the read under way with `arquivos`.
    void terminarLeitura(int arquivos);
    // Where the pointer is, in logical coordinates, and whether the left button is held.
    std::pair<std::optional<QPointF>, bool> ponteiro();

    ConexaoX conexao_;
    bool valida_ = false;
    std::uint8_t xinput_ = 0;
    std::uint8_t primeiroEventoXFixes_ = 0;
    xcb_atom_t selecao_ = XCB_ATOM_NONE;
    xcb_atom_t listaDeUris_ = XCB_ATOM_NONE;
    xcb_atom_t propriedade_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    xcb_window_t janela_ = XCB_WINDOW_NONE;
    std::int64_t contagem_ = 0;
    bool movimentoPendente_ = false;
    // The server time of the last raw motion (none yet: the current time).
    xcb_timestamp_t instanteDoMovimento_ = XCB_CURRENT_TIME;

    // The read under way, if any.
    std::function<void(int)> resposta_;
    bool emPartes_ = false;
    QByteArray lida_;
    QTimer prazo_;
};

}  // namespace FeskNotch
