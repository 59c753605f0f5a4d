#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FeskCore/Base/Url.h"

namespace FeskCore {

// A send that got no HTTP answer (refused or lost connection, name resolution, TLS, idle time-out).
// what() is the HTTP client's own description of the failure.
class FalhaDeTransporte : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer the session would not take: a body held in memory that grew past the session's
// ceiling, or a redirect out of the origin of a request bound to it. The transfer was stopped
// there and nothing of the body is kept.
class RespostaRecusada : public std::runtime_error {
public:
    RespostaRecusada(const std::string& motivo, long status)
        : std::runtime_error(motivo), status_(status) {}
    // The status of the answer that was refused.
    long status() const { return status_; }

private:
    long status_;
};

// A request body produced piece by piece. The session asks for it from the start before the first
// piece and again whenever the body must be sent anew (a redirect, a connection lost early).
class CorpoEmFluxo {
public:
    virtual ~CorpoEmFluxo() = default;
    virtual void recomecar() = 0;
    // Fills up to destino.size() bytes; 0 only at the end. An exception aborts the transfer and
    // is what the session's enviar throws.
    virtual std::size_t ler(std::span<char> destino) = 0;
};

// Where an answer's body goes, piece by piece as it arrives, instead of into memory.
class DestinoEmFluxo {
public:
    virtual ~DestinoEmFluxo() = default;
    // An exception aborts the transfer and is what the session's enviar throws.
    virtual void receber(std::span<const char> pedaco) = 0;
};

// The HTTP session: transfers borrow handles from a pool, each keeping its own open connections
// for the next transfer that borrows it (on any thread), and share the name and TLS session
// caches; at most `conexoesPorHost` transfers run at once per host, nothing is cached or written
// to disk by the session itself.
// A transfer belongs to the task that runs it: cancelling the task aborts the transfer at once.
// Safe to use from any number of threads.
class Sessao {
public:
    // The most an answer held in memory may bring: far above any answer of the service whose
    // size is fixed by the client, far below what would strain the process.
    static constexpr std::size_t tetoDaResposta = 64 * 1024 * 1024;
    // The same for answers that grow with the user's data (an inventory of millions of files,
    // the index of a large account): several times what such an account sends, and still short
    // of what would strain the process while an endless answer is cut off.
    static constexpr std::size_t tetoDosDados = 512 * 1024 * 1024;

    struct Configuracao {
        std::size_t conexoesPorHost = 6;
        // Tests lower them to see the ceilings work without moving hundreds of megabytes.
        std::size_t tetoDaResposta = Sessao::tetoDaResposta;
        std::size_t tetoDosDados = Sessao::tetoDosDados;
    };

    using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

    struct Pedido {
        Url url;
        std::string metodo = "GET";
        Cabecalhos cabecalhos;
        // Sent whole when the method is not GET.
        std::string corpo;
        // Idle time-out: the transfer fails when no data moves for this long.
        double tempoLimite = 60;
        // Redirects may not leave the request's origin (scheme, host and port): one that would is
        // refused before it is followed. For requests that carry a credential of that origin.
        bool soNaOrigem = false;
        // The answer grows with the user's data: it is held under tetoDosDados.
        bool respostaDosDados = false;
    };

    struct Resposta {
        long status = 0;
        Cabecalhos cabecalhos;  // of the final answer, in the order received
        std::string corpo;

        // The first header of that name, compared without case.
        std::optional<std::string> cabecalho(std::string_view nome) const;
    };

    // Called as a streamed body moves: (bytes so far, bytes since the previous call). The count
    // starts over, and the delta is negative, when the body is sent anew.
    using Progresso = std::function<void(std::int64_t total, std::int64_t delta)>;

    Sessao();
    explicit Sessao(Configuracao configuracao);
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    // Sends the request and receives the whole answer in memory. Throws Cancelado when the
    // current task is or gets cancelled, FalhaDeTransporte when no HTTP answer arrived,
    // RespostaRecusada when the answer passes the ceiling or leaves the origin it is bound to.
    Resposta enviar(const Pedido& pedido);

    // Sends `corpo`, exactly `tamanho` bytes, as the request's body ("Content-Length" set) instead
    // of pedido.corpo; the answer's body is received in memory as above.
    Resposta enviar(const Pedido& pedido, CorpoEmFluxo& corpo, std::int64_t tamanho,
                    const Progresso& progresso);

    // Hands the answer's body to `destino` as it arrives, whatever the status, with no ceiling;
    // the Resposta carries status and headers, its corpo stays empty. `progresso` counts the bytes
    // received.
    Resposta enviar(const Pedido& pedido, DestinoEmFluxo& destino, const Progresso& progresso);

private:
    struct Fluxo;
    struct Compartilhado;
    struct Manipulador;
    class VagaNoHost;

    std::unique_ptr<Manipulador> tomarManipulador();
    void devolverManipulador(std::unique_ptr<Manipulador> manipulador);
    Resposta executar(const Pedido& pedido, Fluxo* fluxo);

    const Configuracao configuracao_;
    std::unique_ptr<Compartilhado> compartilhado_;

    std::mutex trava_;
    std::condition_variable_any vagaLivre_;
    std::map<std::string, std::size_t> emUsoPorHost_;
    std::vector<std::unique_ptr<Manipulador>> livres_;
};

}  // namespace FeskCore
