#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace FeskCore {

// Child tasks of the task that creates the group. Each child runs on a thread of its own with a
// token linked to the creator's: cancelling the creator cancels every child. The group never
// outlives its children: the destructor cancels and joins whatever still runs.
class GrupoDeTarefas {
public:
    struct Fim {
        std::size_t indice;       // as given to iniciar
        std::exception_ptr erro;  // null when the child returned normally
    };

    GrupoDeTarefas();
    ~GrupoDeTarefas();
    GrupoDeTarefas(const GrupoDeTarefas&) = delete;
    GrupoDeTarefas& operator=(const GrupoDeTarefas&) = delete;

    void iniciar(std::size_t indice, std::function<void()> corpo);

    // Waits for the next child to end, in order of completion; nullopt when none is left.
    std::optional<Fim> proximo();

    void cancelar();

    // Cancels the children and waits until every one has ended; their outcomes are dropped.
    void cancelarEEsperar();

private:
    struct Terminado {
        std::uint64_t id;
        Fim fim;
    };

    std::stop_source fonte_;
    std::optional<std::stop_callback<std::function<void()>>> ligacao_;
    std::mutex trava_;
    std::condition_variable sinal_;
    std::deque<Terminado> terminados_;
    std::map<std::uint64_t, std::thread> threads_;
    std::uint64_t proximoId_ = 0;
};

}  // namespace FeskCore
