#include "ProcessoDeTeste.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace FeskTestes {

Saida executar(const std::vector<std::string>& argumentos) {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& argumento : argumentos)
        argv.push_back(const_cast<char*>(argumento.c_str()));
    argv.push_back(nullptr);
    pid_t processo = 0;
    const int erro = posix_spawn(&processo, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[1]);
    if (erro != 0) {
        ::close(tubo[0]);
        throw std::runtime_error("não foi possível iniciar " + argumentos[0]);
    }
    Saida saida;
    char bloco[4096];
    for (ssize_t lidos; (lidos = ::read(tubo[0], bloco, sizeof bloco)) != 0;) {
        if (lidos < 0) {
            if (errno == EINTR) continue;
            break;
        }
        saida.texto.append(bloco, static_cast<std::size_t>(lidos));
    }
    ::close(tubo[0]);
    int estado = 0;
    while (::waitpid(processo, &estado, 0) < 0 && errno == EINTR) {
    }
    saida.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return saida;
}

}  // namespace FeskTestes
