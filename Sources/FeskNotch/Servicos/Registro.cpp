#include "FeskNotch/Servicos/Registro.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "FeskNotch/Servicos/Atualizador.h"
#include "FeskNotch/Servicos/Lugares.h"

namespace FeskNotch::Registro {
namespace {

struct Linha {
    // Taken on the caller's thread together with the stamp, so the writer never reads the
    // environment.
    std::filesystem::path arquivo;
    std::string texto;
};

// Plain numbers, whatever the user's locale says.
std::string carimbo() {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    localtime_r(&agora, &local);
    char texto[64];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return texto;
}

void girarSeGrande(const std::filesystem::path& atual) {
    std::error_code erro;
    const auto tamanho = std::filesystem::file_size(atual, erro);
    if (erro || tamanho <= limiteParaGirar) return;
    auto antigo = atual;
    antigo += ".1";
    std::filesystem::remove(antigo, erro);
    std::filesystem::rename(atual, antigo, erro);
}

void escrever(const Linha& linha) {
    // The lines name backups and local paths: only the user may read them.
    const auto pasta = linha.arquivo.parent_path();
    std::error_code erro;
    std::filesystem::create_directories(pasta.parent_path(), erro);
    ::mkdir(pasta.c_str(), 0700);
    girarSeGrande(linha.arquivo);
    const int fd = ::open(linha.arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string_view resto = linha.texto;
    while (!resto.empty()) {
        const ssize_t escritos = ::write(fd, resto.data(), resto.size());
        if (escritos < 0 && errno == EINTR) continue;
        if (escritos <= 0) break;
        resto.remove_prefix(static_cast<std::size_t>(escritos));
    }
    ::close(fd);
}

// The one serial writer: a queue and a thread that empties it, joined at the end of the
// process after the last queued line is written.
class Escritor {
public:
    Escritor() : trabalhador_([this] { trabalhar(); }) {}

    ~Escritor() {
        {
            std::lock_guard trava(trava_);
            encerrar_ = true;
        }
        haTrabalho_.notify_one();
        trabalhador_.join();
    }

    void enfileirar(Linha linha) {
        {
            std::lock_guard trava(trava_);
            fila_.push_back(std::move(linha));
            ++pendentes_;
        }
        haTrabalho_.notify_one();
    }

    void esperar() {
        std::unique_lock trava(trava_);
        tudoEscrito_.wait(trava, [this] { return pendentes_ == 0; });
    }

private:
    void trabalhar() {
        std::unique_lock trava(trava_);
        for (;;) {
            haTrabalho_.wait(trava, [this] { return encerrar_ || !fila_.empty(); });
            if (fila_.empty()) return;
            const Linha linha = std::move(fila_.front());
            fila_.pop_front();
            trava.unlock();
            escrever(linha);
            trava.lock();
            if (--pendentes_ == 0) tudoEscrito_.notify_all();
        }
    }

    std::mutex trava_;
    std::condition_variable haTrabalho_;
    std::condition_variable tudoEscrito_;
    std::deque<Linha> fila_;
    std::size_t pendentes_ = 0;
    bool encerrar_ = false;
    std::thread trabalhador_;
};

Escritor& escritor() {
    static Escritor unico;
    return unico;
}

}  // namespace

void anotar(std::string_view texto) {
    std::string linha = carimbo();
    linha += " [";
    linha += Atualizador::atual();
    linha += "] ";
    // One event, one line: a break inside the text (an error message, a file name) would split it.
    for (const char letra : texto)
        linha += letra == '\n' || letra == '\r' ? ' ' : letra;
    linha += '\n';
    escritor().enfileirar({arquivo(), std::move(linha)});
}

std::filesystem::path arquivo() {
    return Lugares::estado() / "fesk.notch" / "fesk.notch.log";
}

void esperar() {
    escritor().esperar();
}

}  // namespace FeskNotch::Registro
