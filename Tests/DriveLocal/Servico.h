/*
 * Joins an HTTP server, the stored data and the fault script behind one object. A request enters
 * through the httplib handlers, is logged as a Pedido, and is then answered from acervo_ unless
 * roteiro_ scripts something else. The fault script and the request log are members apart from
 * acervo_, so the data can be reloaded without losing them.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Acervo.h"
#include "Roteiro.h"
#include "Servidor.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace DriveLocal {

// The HTTP side of the server: routes, key check, request log, fault script, storage transfers.
class Servico {
public:
    explicit Servico(Configuracao configuracao);
    // Must be defined where httplib::Server is complete, because http_ deletes one and this header
    // only declares the type.
    ~Servico();

    std::string base() const;
    std::uint16_t porta() const { return porta_; }
    Roteiro& roteiro() { return roteiro_; }
    Acervo& acervo() { return *acervo_; }
    std::vector<Pedido> pedidos(std::string_view rota) const;
    std::size_t quantosPedidos() const;
    void limparPedidos();
    void reiniciar();
    std::int64_t bytesRecebidos() const { return bytesRecebidos_; }
    std::int64_t bytesDeCorposEnormes() const { return *bytesDeCorposEnormes_; }

private:
    struct Chamada;

    void iniciar();
    void parar();
    void montarRotas();
    Chamada comecar(const httplib::Request& req, std::string rota, std::string corpo = {});
    bool chaveAceita(const httplib::Request& req) const;

    void operacao(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& leitor);
    void conta(const httplib::Request& req, httplib::Response& res);
    void receber(const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader& leitor);
    void entregar(const httplib::Request& req, httplib::Response& res);
    void downloads(const httplib::Request& req, httplib::Response& res);
    void montarControle();

    const Configuracao configuracao_;
    // Kept apart from configuracao_.porta, which is const and may be 0 for any free port.
    std::uint16_t porta_{0};
    std::unique_ptr<Acervo> acervo_;
    std::unique_ptr<httplib::Server> http_;
    // Must be joined before it is destroyed or assigned again, since a joinable std::thread ends
    // the process in both cases.
    std::thread escuta_;
    Roteiro roteiro_;
    mutable std::mutex travaDosPedidos_;
    std::vector<std::shared_ptr<Pedido>> pedidos_;
    std::atomic<std::int64_t> bytesRecebidos_{0};
    // Shared with the answers that write them.
    std::shared_ptr<std::atomic<std::int64_t>> bytesDeCorposEnormes_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
};

}  // namespace DriveLocal
