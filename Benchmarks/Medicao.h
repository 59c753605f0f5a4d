#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// Wall-clock seconds the work takes.
inline double segundos(const std::function<void()>& trabalho) {
    const auto inicio = std::chrono::steady_clock::now();
    trabalho();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// Runs a reference tool (found on PATH) with its standard input and output on the given files and
// waits for it; throws unless it exits with 0.
inline void executar(std::vector<std::string> textos,
                     const std::filesystem::path& saida = "/dev/null",
                     const std::filesystem::path& entrada = "/dev/null") {
    std::vector<char*> argumentos;
    for (auto& texto : textos)
        argumentos.push_back(texto.data());
    argumentos.push_back(nullptr);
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
    int situacao = 0;
    waitpid(filho, &situacao, 0);
    if (!WIFEXITED(situacao) || WEXITSTATUS(situacao) != 0)
        throw std::runtime_error(textos[0] + " falhou");
}
