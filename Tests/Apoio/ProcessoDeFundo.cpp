#include "ProcessoDeFundo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace FeskTestes {

namespace {

using Relogio = std::chrono::steady_clock;

std::vector<std::string> ambienteCom(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> variaveis;
    for (char** entrada = environ; *entrada; ++entrada) {
        const std::string texto = *entrada;
        if (!extra.count(texto.substr(0, texto.find('=')))) variaveis.push_back(texto);
    }
    for (const auto& [nome, valor] : extra)
        variaveis.push_back(nome + "=" + valor);
    return variaveis;
}

std::vector<char*> ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> lista;
    for (auto& texto : textos)
        lista.push_back(texto.data());
    lista.push_back(nullptr);
    return lista;
}

}  // namespace

ProcessoDeFundo::ProcessoDeFundo(const std::vector<std::string>& argumentos,
                                 const std::map<std::string, std::string>& ambiente) {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    auto args = argumentos;
    auto variaveis = ambienteCom(ambiente);
    const int erro = posix_spawnp(&processo_, args.front().c_str(), &acoes, nullptr,
                                  ponteiros(args).data(), ponteiros(variaveis).data());
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[1]);
    if (erro != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("não foi possível iniciar " + argumentos.front());
    }
    saida_ = tubo[0];
}

ProcessoDeFundo::~ProcessoDeFundo() {
    if (vivo()) {
        ::kill(processo_, SIGTERM);
        const auto limite = Relogio::now() + std::chrono::seconds(5);
        while (vivo() && Relogio::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (vivo()) {
            ::kill(processo_, SIGKILL);
            int estado = 0;
            while (::waitpid(processo_, &estado, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(saida_);
}

bool ProcessoDeFundo::vivo() {
    if (terminou_) return false;
    int estado = 0;
    const pid_t fim = ::waitpid(processo_, &estado, WNOHANG);
    if (fim == processo_) {
        terminou_ = true;
        status_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    } else if (fim < 0 && errno != EINTR) {
        terminou_ = true;
    }
    return !terminou_;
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
