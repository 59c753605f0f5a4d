#include "FeskCore/Base/Tarefa.h"

#include "FeskCore/Base/Tempo.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace FeskCore::Tarefa {
namespace {
thread_local std::stop_token tokenAtual;
}

std::stop_token atual() {
    return tokenAtual;
}

bool cancelada() {
    return tokenAtual.stop_requested();
}

void verificar() {
    if (cancelada()) throw Cancelado();
}

void dormir(double segundos) {
    if (!Tempo::dormir(segundos, tokenAtual)) throw Cancelado();
}

void baixarPrioridade() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

Escopo::Escopo(std::stop_token token) : anterior_(std::exchange(tokenAtual, std::move(token))) {}

Escopo::~Escopo() {
    tokenAtual = std::move(anterior_);
}

}  // namespace FeskCore::Tarefa
