#include "FeskCore/Base/GrupoDeTarefas.h"

#include "FeskCore/Base/Tarefa.h"

namespace FeskCore {

GrupoDeTarefas::GrupoDeTarefas() {
    ligacao_.emplace(Tarefa::atual(), std::function<void()>([this] { fonte_.request_stop(); }));
}

GrupoDeTarefas::~GrupoDeTarefas() {
    cancelarEEsperar();
    // Stop listening to the creator before the source goes away.
    ligacao_.reset();
}

void GrupoDeTarefas::iniciar(std::size_t indice, std::function<void()> corpo) {
    std::lock_guard lock(trava_);
    const auto id = proximoId_++;
    threads_.emplace(
        id, std::thread([this, id, indice, corpo = std::move(corpo), token = fonte_.get_token()] {
            std::exception_ptr erro;
            {
                Tarefa::Escopo escopo(token);
                try {
                    corpo();
                } catch (...) {
                    erro = std::current_exception();
                }
            }
            std::lock_guard fim(trava_);
            terminados_.push_back({id, {indice, std::move(erro)}});
            sinal_.notify_all();
        }));
}

std::optional<GrupoDeTarefas::Fim> GrupoDeTarefas::proximo() {
    std::unique_lock lock(trava_);
    sinal_.wait(lock, [this] { return !terminados_.empty() || threads_.empty(); });
    if (terminados_.empty()) return std::nullopt;
    auto terminado = std::move(terminados_.front());
    terminados_.pop_front();
    auto thread = std::move(threads_.at(terminado.id));
    threads_.erase(terminado.id);
    lock.unlock();
    thread.join();  // it has already published its end; this only reaps it
    return std::move(terminado.fim);
}

void GrupoDeTarefas::cancelar() {
    fonte_.request_stop();
}

void GrupoDeTarefas::cancelarEEsperar() {
    cancelar();
    while (proximo()) {
    }
}

}  // namespace FeskCore
