#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "FeskCore/DriveAPI.h"

namespace FeskCore {

// Gathers the server checks of one engine's concurrent uploads into "verify" calls of at most 25
// files: a lone request goes out 0.3 s after it was queued, a full batch at once, and several
// batches may be in flight. A batch is full at 25 requests, or sooner when every caller that can
// wait at once is waiting: no later request could join it. A caller is not released by the
// cancellation of its task: it waits for its batch's answer. The sends run on threads this object
// owns and joins.
class ConferidorEmLote {
public:
    static constexpr std::size_t tamanhoDoLote = 25;
    static constexpr double demora = 0.3;

    // `chamadores`: how many callers can wait at the same time (the engine's files in flight).
    explicit ConferidorEmLote(DriveAPI api, std::size_t chamadores = tamanhoDoLote);
    ~ConferidorEmLote();
    ConferidorEmLote(const ConferidorEmLote&) = delete;
    ConferidorEmLote& operator=(const ConferidorEmLote&) = delete;

    DriveAPI::Conferencia conferir(DriveAPI::PedidoDeConferencia pedido);

    // Requests queued and not yet taken by a send.
    std::size_t pendentes();

private:
    struct Espera {
        DriveAPI::PedidoDeConferencia pedido;
        std::optional<DriveAPI::Conferencia> resposta;
        std::exception_ptr erro;
        bool pronta = false;
    };

    struct Envio {
        std::jthread thread;
        bool terminado = false;
    };

    // Both with trava_ held.
    void iniciarEnvio(bool depoisDaDemora);
    void recolherEnviosTerminados();

    void enviar();

    const DriveAPI api_;
    const std::size_t cheio_;
    std::mutex trava_;
    std::condition_variable respondida_;
    std::deque<std::shared_ptr<Espera>> fila_;
    bool agendado_ = false;
    std::list<Envio> envios_;
};

}  // namespace FeskCore
