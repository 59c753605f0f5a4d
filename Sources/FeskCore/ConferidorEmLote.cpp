/*
 * Turns single checks from many threads into shared calls. conferir() queues an Espera and sleeps;
 * a thread started by iniciarEnvio() runs enviar(), which moves queued entries into a Lote, calls
 * the service without the lock, stores an answer or error in each entry and wakes the callers.
 * trava_ guards the queue, the sends, agendado_ and the changing fields of the entries. Every
 * caller must have left conferir() before the object is destroyed.
 */
#include "FeskCore/ConferidorEmLote.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Tempo.h"
#include "FeskCore/ErroDrive.h"

namespace FeskCore {
namespace {

// Every caller of a failed batch gets its own exception object, so no two threads ever touch the
// same one.
std::exception_ptr copiaDoErro(const std::exception_ptr& erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const ErroDrive& erroDrive) {
        return std::make_exception_ptr(erroDrive);
    } catch (const Cancelado&) {
        return std::make_exception_ptr(Cancelado());
    } catch (...) {
        return erro;
    }
}

}  // namespace

// The caller count, held between 1 and 25, is the size of a full batch: 4 stays 4, 0 becomes 1, 60
// becomes 25.
ConferidorEmLote::ConferidorEmLote(DriveAPI api, std::size_t chamadores)
    : api_(std::move(api)), cheio_(std::clamp<std::size_t>(chamadores, 1, tamanhoDoLote)) {}

ConferidorEmLote::~ConferidorEmLote() {
    // A send may start another while we join, so drain until none is left. Every caller has left
    // by now, so a stopped send aborts its request, or finds nothing to send.
    for (;;) {
        std::list<Envio> restantes;
        {
            std::lock_guard lock(trava_);
            // Swapped out under the lock but joined without it, since the sends need trava_ to
            // finish.
            restantes.swap(envios_);
        }
        if (restantes.empty()) return;
        for (auto& envio : restantes)
            envio.thread.request_stop();
        restantes.clear();
    }
}

DriveAPI::Conferencia ConferidorEmLote::conferir(DriveAPI::PedidoDeConferencia pedido) {
    Tarefa::verificar();
    auto espera = std::make_shared<Espera>();
    espera->pedido = std::move(pedido);
    std::unique_lock lock(trava_);
    const std::size_t antes = fila_.size();
    fila_.push_back(espera);
    // With cheio_ at 4, the first three requests share one delayed send and the fourth starts a
    // send at once.
    if (antes + 1 < cheio_) {
        if (!agendado_) {
            agendado_ = true;
            iniciarEnvio(true);
        }
    } else {
        iniciarEnvio(false);
    }
    // False only when the task was cancelled and no answer is ready; an answer already there wins.
    if (!respondida_.wait(lock, Tarefa::atual(), [&] { return espera->pronta; })) {
        const bool enviado = espera->lote != nullptr;
        const auto abandonado = desistir(espera);
        lock.unlock();
        // Stop callbacks run on this thread, hence after the lock is released.
        if (abandonado) abandonado->parar.request_stop();
        if (enviado) throw ConferenciaInterrompida();
        throw Cancelado();
    }
    // Taken out under the lock: the sender may drop its hold on `espera` at any time.
    if (espera->erro) std::rethrow_exception(std::exchange(espera->erro, nullptr));
    return std::move(*espera->resposta);
}

std::size_t ConferidorEmLote::pendentes() {
    std::lock_guard lock(trava_);
    return fila_.size();
}

void ConferidorEmLote::iniciarEnvio(bool depoisDaDemora) {
    recolherEnviosTerminados();
    // A std::list keeps its elements in place, so the thread may hold this reference while others
    // come and go.
    auto& envio = envios_.emplace_back();
    envio.thread = std::jthread([this, &envio, depoisDaDemora](std::stop_token fim) {
        if (depoisDaDemora) Tempo::dormir(demora, fim);
        enviar(fim);
        std::lock_guard lock(trava_);
        envio.terminado = true;
    });
}

void ConferidorEmLote::recolherEnviosTerminados() {
    for (auto it = envios_.begin(); it != envios_.end();) {
        if (it->terminado) {
            // Setting terminado was the thread's last use of trava_, so joining with the lock held
            // cannot deadlock.
            it->thread.join();
            it = envios_.erase(it);
        } else {
            ++it;
        }
    }
}

std::shared_ptr<ConferidorEmLote::Lote> ConferidorEmLote::desistir(
    const std::shared_ptr<Espera>& espera) {
    if (!espera->lote) {
        fila_.erase(std::find(fila_.begin(), fila_.end(), espera));
        return nullptr;
    }
    return --espera->lote->esperando == 0 ? espera->lote : nullptr;
}

void ConferidorEmLote::enviar(std::stop_token fim) {
    std::vector<std::shared_ptr<Espera>> lote;
    const auto estado = std::make_shared<Lote>();
    {
        std::lock_guard lock(trava_);
        agendado_ = false;
        // A full batch or cancelled callers may have emptied the queue during the delay.
        if (fila_.empty()) return;
        const std::size_t n = std::min(fila_.size(), tamanhoDoLote);
        lote.assign(fila_.begin(), fila_.begin() + static_cast<std::ptrdiff_t>(n));
        fila_.erase(fila_.begin(), fila_.begin() + static_cast<std::ptrdiff_t>(n));
        estado->esperando = n;
        for (const auto& espera : lote)
            espera->lote = estado;
        // Of 30 queued, 25 go now and the other 5 get a delayed send.
        if (!fila_.empty() && !agendado_) {
            agendado_ = true;
            iniciarEnvio(true);
        }
    }

    std::vector<DriveAPI::PedidoDeConferencia> pedidos;
    pedidos.reserve(lote.size());
    for (const auto& espera : lote)
        pedidos.push_back(espera->pedido);

    std::optional<std::map<std::string, DriveAPI::Conferencia>> respostas;
    std::exception_ptr erro;
    try {
        // The object ending stops parar too, just as the batch's last caller leaving does.
        const std::stop_callback aoFim(fim, [&estado] { estado->parar.request_stop(); });
        const Tarefa::Escopo escopo(estado->parar.get_token());
        respostas = api_.conferir(pedidos);
    } catch (...) {
        erro = std::current_exception();
    }

    std::lock_guard lock(trava_);
    for (const auto& espera : lote) {
        if (erro) {
            espera->erro = copiaDoErro(erro);
        } else if (auto achada = respostas->find(espera->pedido.id); achada != respostas->end()) {
            espera->resposta = achada->second;
        } else {
            espera->erro =
                std::make_exception_ptr(ErroDrive("Arquivo não encontrado no fesk.drive", 0));
        }
        espera->pronta = true;
    }
    // Callers of all batches share this condition; those not yet answered go back to sleep.
    respondida_.notify_all();
}

}  // namespace FeskCore
