#pragma once

#include <exception>
#include <stop_token>

namespace FeskCore {

// Thrown when the current task was cancelled. Never an ErroDrive.
class Cancelado : public std::exception {
public:
    const char* what() const noexcept override { return "cancelado"; }
};

namespace Tarefa {

// The token of the task running on this thread; a default token (never cancelled) outside tasks.
std::stop_token atual();

bool cancelada();

// Throws Cancelado when the current task was cancelled.
void verificar();

// Waits through the replaceable clock; ends early and throws Cancelado on cancellation.
void dormir(double segundos);

// Lowers the calling thread's scheduling priority (nice 10) for background work, so it yields the
// processor to the uploads and the desktop.
void baixarPrioridade();

// Makes `token` the current task's token on this thread for the scope's lifetime.
class Escopo {
public:
    explicit Escopo(std::stop_token token);
    ~Escopo();
    Escopo(const Escopo&) = delete;
    Escopo& operator=(const Escopo&) = delete;

private:
    std::stop_token anterior_;
};

}  // namespace Tarefa
}  // namespace FeskCore
