#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "FeskCore/DriveAPI.h"

namespace FeskCore {

// The cancellation of a caller whose request had gone to the service: the service may complete
// the file all the same, and its caller will never hear of it.
class ConferenciaInterrompida : public Cancelado {};

// Gathers the server checks of one engine's concurrent uploads into "verify" calls of at most 25
// files: a lone request goes out 0.3 s after it was queued, a full batch at once, and several
// batches may be in flight. A batch is full at 25 requests, or sooner when every caller that can
// wait at once is waiting: no later request could join it. A caller whose task is cancelled leaves
// at once with Cancelado; a batch's request is aborted once every caller of that batch has left,
// or when this object ends. The sends run on threads this object owns and joins.
class ConferidorEmLote {
public:
    static constexpr std::size_t tamanhoDoLote = 25;
    static constexpr double demora = 0.3;

    // `chamadores`: how many callers can wait at the same time (the engine's files in flight).
    explicit ConferidorEmLote(DriveAPI api, std::size_t chamadores = tamanhoDoLote);
    ~ConferidorEmLote();
    ConferidorEmLote(const ConferidorEmLote&) = delete;
    ConferidorEmLote& operator=(const ConferidorEmLote&) = delete;

    // The service's answer for the request, once its batch was answered. Throws the batch's
    // error, or Cancelado as soon as the caller's task is cancelled: ConferenciaInterrompida
    // when the request had been taken for a send.
    DriveAPI::Conferencia conferir(DriveAPI::PedidoDeConferencia pedido);

    // Requests queued and not yet taken by a send.
    std::size_t pendentes();

private:
    // One batch taken by a send: stopping `parar` aborts its request.
    struct Lote {
        std::stop_source parar;
        // Its callers still waiting for the answer.
        std::size_t esperando = 0;
    };

    struct Espera {
        DriveAPI::PedidoDeConferencia pedido;
        std::optional<DriveAPI::Conferencia> resposta;
        std::exception_ptr erro;
        bool pronta = false;
        // The batch a send took it into; none while it is queued.
        std::shared_ptr<Lote> lote;
    };

    struct Envio {
        std::jthread thread;
        bool terminado = false;
    };

    // With trava_ held.
    void iniciarEnvio(bool depoisDaDemora);
    void recolherEnviosTerminados();
    // Takes a cancelled caller's request out of the queue, or out of its batch; the batch when
    // that was its last caller, so its request can be aborted.
    std::shared_ptr<Lote> desistir(const std::shared_ptr<Espera>& espera);

    // `fim`: this object ends.
    void enviar(std::stop_token fim);

    const DriveAPI api_;
    const std::size_t cheio_;
    std::mutex trava_;
    std::condition_variable_any respondida_;
    std::deque<std::shared_ptr<Espera>> fila_;
    bool agendado_ = false;
    std::list<Envio> envios_;
};

}  // namespace FeskCore
