/*
 * Callers append jobs under `trava_`; one worker thread takes them from the front and runs each
 * with the lock released, so queuing need not wait for the running job. `postos_` and
 * `terminados_` only grow, and a waiter compares them rather than the deque, which no longer holds
 * the running job. Closing sets `encerrando_`, which ends the worker only once the deque is empty.
 */
#include "FeskCore/FilaDeMiniaturas.h"

#include <utility>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Tempo.h"

namespace FeskCore {

FilaDeMiniaturas::FilaDeMiniaturas(std::stop_token encerramento)
    : encerramento_(std::move(encerramento)) {}

FilaDeMiniaturas::~FilaDeMiniaturas() {
    {
        std::lock_guard lock(trava_);
        encerrando_ = true;
        if (encerramento_.stop_requested()) pendentes_.clear();
    }
    haTrabalho_.notify_one();
    if (trabalhador_.joinable()) trabalhador_.join();
}

void FilaDeMiniaturas::por(std::function<void()> trabalho) {
    {
        std::lock_guard lock(trava_);
        // Started with the first job: an engine that never queues one costs no thread.
        if (!trabalhador_.joinable()) trabalhador_ = std::thread([this] { trabalhar(); });
        pendentes_.push_back(std::move(trabalho));
        ++postos_;
    }
    haTrabalho_.notify_one();
}

void FilaDeMiniaturas::esperar(double segundos) {
    std::unique_lock lock(trava_);
    // Jobs queued during the wait do not lengthen it: with 5 queued and 3 ended, it returns at the
    // fifth.
    const std::uint64_t ultimo = postos_;
    Tempo::esperarAte(terminouUm_, lock, segundos, [&] { return terminados_ >= ultimo; });
}

void FilaDeMiniaturas::trabalhar() {
    // Thumbnails must cost the uploads little.
    Tarefa::baixarPrioridade();
    const Tarefa::Escopo escopo(encerramento_);
    std::unique_lock lock(trava_);
    while (true) {
        haTrabalho_.wait(lock, [&] { return !pendentes_.empty() || encerrando_; });
        if (pendentes_.empty()) return;
        if (encerramento_.stop_requested()) {
            // Dropped jobs count as ended, or a caller of `esperar` would sit out its time-out.
            terminados_ += pendentes_.size();
            pendentes_.clear();
            terminouUm_.notify_all();
            continue;
        }
        std::function<void()> trabalho = std::move(pendentes_.front());
        pendentes_.pop_front();
        lock.unlock();
        try {
            trabalho();
        } catch (...) {
            // A job's failure ends that job only.
        }
        // Releases what the job captured before it counts as ended, and outside the lock.
        trabalho = nullptr;
        lock.lock();
        ++terminados_;
        terminouUm_.notify_all();
    }
}

}  // namespace FeskCore
