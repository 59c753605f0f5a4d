#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

// Wall-clock seconds the work takes.
inline double segundos(const std::function<void()>& trabalho) {
    const auto inicio = std::chrono::steady_clock::now();
    trabalho();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// The arguments of a program to start, as posix_spawn takes them: pointers into `textos`.
inline std::vector<char*> argumentosDe(std::vector<std::string>& textos) {
    std::vector<char*> argumentos;
    for (auto& texto : textos)
        argumentos.push_back(texto.data());
    argumentos.push_back(nullptr);
    return argumentos;
}

// Starts a program (found on PATH) with its standard input and output on the given files; its id.
inline pid_t iniciar(std::vector<std::string> textos,
                     const std::filesystem::path& saida = "/dev/null",
                     const std::filesystem::path& entrada = "/dev/null") {
    std::vector<char*> argumentos = argumentosDe(textos);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, entrada.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, saida.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t filho = 0;
    const int erro =
        posix_spawnp(&filho, argumentos[0], &acoes, nullptr, argumentos.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) throw std::system_error(erro, std::generic_category(), textos[0]);
    return filho;
}

// Runs a reference tool as iniciar does and waits for it; throws unless it exits with 0.
inline void executar(std::vector<std::string> textos,
                     const std::filesystem::path& saida = "/dev/null",
                     const std::filesystem::path& entrada = "/dev/null") {
    const std::string nome = textos[0];
    int situacao = 0;
    waitpid(iniciar(std::move(textos), saida, entrada), &situacao, 0);
    if (!WIFEXITED(situacao) || WEXITSTATUS(situacao) != 0)
        throw std::runtime_error(nome + " falhou");
}

// Whether a program started with iniciar has ended (it stays a zombie until parar collects it).
inline bool terminou(pid_t processo) {
    siginfo_t fim{};
    return waitid(P_PID, static_cast<id_t>(processo), &fim, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           fim.si_pid != 0;
}

// Ends a program started with iniciar (SIGTERM) and waits for it.
inline void parar(pid_t processo) {
    kill(processo, SIGTERM);
    waitpid(processo, nullptr, 0);
}

struct Medida {
    std::string saida;
    double segundos = 0;
    double picoMiB = 0;
};

// A program started with its standard output on a pipe.
struct ProcessoComSaida {
    pid_t processo = 0;
    // The pipe's end to read; the caller closes it.
    int saida = -1;
};

// Starts `textos[0]` (looked up in PATH when it has no "/") with the other texts as arguments.
inline ProcessoComSaida iniciarComSaida(std::vector<std::string> textos) {
    std::vector<char*> argumentos = argumentosDe(textos);
    int cano[2];
    if (pipe2(cano, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, cano[1], STDOUT_FILENO);
    ProcessoComSaida iniciado{.saida = cano[0]};
    const int erro = posix_spawnp(&iniciado.processo, argumentos[0], &acoes, nullptr,
                                  argumentos.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(cano[1]);
    if (erro != 0) {
        close(cano[0]);
        throw std::system_error(erro, std::generic_category(), textos[0]);
    }
    return iniciado;
}

// Runs a program (found on PATH), taking its standard output, its wall time and its peak resident
// size; throws unless it exits with 0.
inline Medida medirProcesso(std::vector<std::string> textos) {
    Medida medida;
    const auto inicio = std::chrono::steady_clock::now();
    const auto [filho, saida] = iniciarComSaida(textos);
    char pedaco[4096];
    for (ssize_t lidos; (lidos = read(saida, pedaco, sizeof pedaco)) > 0;)
        medida.saida.append(pedaco, static_cast<std::size_t>(lidos));
    close(saida);
    int situacao = 0;
    rusage uso{};
    wait4(filho, &situacao, 0, &uso);
    medida.segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (!WIFEXITED(situacao) || WEXITSTATUS(situacao) != 0)
        throw std::runtime_error(textos[0] + " falhou");
    medida.picoMiB = static_cast<double>(uso.ru_maxrss) / 1024.0;
    return medida;
}
