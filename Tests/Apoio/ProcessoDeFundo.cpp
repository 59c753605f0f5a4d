#include "ProcessoDeFundo.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "FilhoDoTeste.h"

namespace FeskTestes {

namespace {

using Relogio = std::chrono::steady_clock;

}  // namespace

ProcessoDeFundo::ProcessoDeFundo(const std::vector<std::string>& argumentos,
                                 const std::map<std::string, std::string>& ambiente) {
    const auto filho = iniciarFilho(argumentos, ambiente, false);
    processo_ = filho.processo;
    saida_ = filho.saida;
}

ProcessoDeFundo::~ProcessoDeFundo() {
    if (vivo()) {
        // Its whole group: what it started goes with it.
        ::kill(-processo_, SIGTERM);
        const auto limite = Relogio::now() + std::chrono::seconds(5);
        while (vivo() && Relogio::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (vivo()) {
            ::kill(-processo_, SIGKILL);
            int estado = 0;
            while (::waitpid(processo_, &estado, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(saida_);
}

bool ProcessoDeFundo::vivo() {
    if (terminou_) return false;
    // Looked at first without reaping it: until it is reaped, its id names no other group.
    siginfo_t fim{};
    if (::waitid(P_PID, static_cast<id_t>(processo_), &fim, WEXITED | WNOHANG | WNOWAIT) != 0) {
        terminou_ = errno != EINTR;
        return !terminou_;
    }
    if (fim.si_pid == 0) return true;
    // What it started and left in its group ends with it.
    ::kill(-processo_, SIGKILL);
    int estado = 0;
    while (::waitpid(processo_, &estado, 0) < 0 && errno == EINTR) {
    }
    terminou_ = true;
    status_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return false;
}

void ProcessoDeFundo::sinalizar(int sinal) {
    if (vivo()) ::kill(processo_, sinal);
}

int ProcessoDeFundo::esperarFim(double segundos) {
    const auto limite = Relogio::now() + std::chrono::duration_cast<Relogio::duration>(
                                             std::chrono::duration<double>(segundos));
    while (vivo() && Relogio::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return vivo() ? -1 : status_;
}

std::string ProcessoDeFundo::linha(double segundos) {
    const auto limite = Relogio::now() + std::chrono::duration_cast<Relogio::duration>(
                                             std::chrono::duration<double>(segundos));
    for (;;) {
        const auto fim = lido_.find('\n');
        if (fim != std::string::npos) {
            std::string pronta = lido_.substr(0, fim);
            lido_.erase(0, fim + 1);
            return pronta;
        }
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
        if (resta.count() <= 0) return {};
        pollfd espera{saida_, POLLIN, 0};
        const int pronto = ::poll(&espera, 1, static_cast<int>(resta.count()));
        if (pronto < 0 && errno == EINTR) continue;
        if (pronto <= 0) return {};
        char bloco[4096];
        const ssize_t lidos = ::read(saida_, bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR) continue;
        if (lidos <= 0) return {};
        lido_.append(bloco, static_cast<std::size_t>(lidos));
    }
}

}  // namespace FeskTestes
