#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// The HTTP session: transfers share one connection cache (connections are reused across threads),
// at most `conexoesPorHost` transfers run at once per host, nothing is cached or written to disk.
// A transfer belongs to the task that runs it: cancelling the task aborts the transfer at once.
// Safe to use from any number of threads.
class Sessao {
public:
    struct Configuracao {
        std::size_t conexoesPorHost = 6;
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
    };

    struct Resposta {
        long status = 0;
        Cabecalhos cabecalhos;  // of the final answer, in the order received
        std::string corpo;

        // The first header of that name, compared without case.
        std::optional<std::string> cabecalho(std::string_view nome) const;
    };

    Sessao();
    explicit Sessao(Configuracao configuracao);
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    // Sends the request and receives the whole answer in memory. Throws Cancelado when the
    // current task is or gets cancelled, FalhaDeTransporte when no HTTP answer arrived.
    Resposta enviar(const Pedido& pedido);

private:
    struct Compartilhado;
    struct Manipulador;
    class VagaNoHost;

    std::unique_ptr<Manipulador> tomarManipulador();
    void devolverManipulador(std::unique_ptr<Manipulador> manipulador);

    const Configuracao configuracao_;
    std::unique_ptr<Compartilhado> compartilhado_;

    std::mutex trava_;
    std::condition_variable_any vagaLivre_;
    std::map<std::string, std::size_t> emUsoPorHost_;
    std::vector<std::unique_ptr<Manipulador>> livres_;
};

}  // namespace FeskCore
