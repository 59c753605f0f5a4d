#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// fesk-drive-local run as a child process, so what the benchmark process measures (time, peak
// resident size) is the client's alone. Stopped with SIGTERM when this object goes.
class ServicoEmProcesso {
public:
    ServicoEmProcesso(const std::filesystem::path& dados, std::vector<std::string> opcoes) {
        std::vector<std::string> textos{FESK_DRIVE_LOCAL, "--pasta", dados.string()};
        textos.insert(textos.end(), opcoes.begin(), opcoes.end());
        std::vector<char*> argumentos;
        for (auto& texto : textos)
            argumentos.push_back(texto.data());
        argumentos.push_back(nullptr);

        int cano[2];
        if (pipe2(cano, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, cano[1], STDOUT_FILENO);
        const int erro =
            posix_spawn(&processo_, argumentos[0], &acoes, nullptr, argumentos.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        close(cano[1]);
        if (erro != 0) {
            close(cano[0]);
            throw std::system_error(erro, std::generic_category(), "fesk-drive-local");
        }
        // The service writes its base address as its first line once it listens.
        char letra = 0;
        while (read(cano[0], &letra, 1) == 1 && letra != '\n')
            base_ += letra;
        close(cano[0]);
        if (base_.empty()) {
            parar();
            throw std::runtime_error("fesk-drive-local não começou");
        }
    }
    ~ServicoEmProcesso() { parar(); }
    ServicoEmProcesso(const ServicoEmProcesso&) = delete;
    ServicoEmProcesso& operator=(const ServicoEmProcesso&) = delete;

    const std::string& base() const { return base_; }
    pid_t pid() const { return processo_; }

    // Sends SIGTERM and waits for the process to end.
    void parar() {
        if (processo_ <= 0) return;
        kill(processo_, SIGTERM);
        waitpid(processo_, nullptr, 0);
        processo_ = 0;
    }

private:
    pid_t processo_ = 0;
    std::string base_;
};
