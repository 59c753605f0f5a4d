#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Medicao.h"

// fesk-drive-local run as a child process, so what the benchmark process measures (time, peak
// resident size) is the client's alone. Stopped with SIGTERM when this object goes.
class ServicoEmProcesso {
public:
    ServicoEmProcesso(const std::filesystem::path& dados, std::vector<std::string> opcoes) {
        std::vector<std::string> textos{FESK_DRIVE_LOCAL, "--pasta", dados.string()};
        textos.insert(textos.end(), opcoes.begin(), opcoes.end());
        const auto [processo, saida] = iniciarComSaida(std::move(textos));
        processo_ = processo;
        // The service writes its base address as its first line once it listens.
        char letra = 0;
        while (read(saida, &letra, 1) == 1 && letra != '\n')
            base_ += letra;
        close(saida);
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
        ::parar(processo_);
        processo_ = 0;
    }

private:
    pid_t processo_ = 0;
    std::string base_;
};
