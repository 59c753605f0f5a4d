#include "Servico.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>

#include <httplib.h>

#include "Conexao.h"
#include "Controle.h"
#include "FilaDeTrabalho.h"
#include "Minusculas.h"
#include "Objetos.h"
#include "Operacoes.h"

namespace DriveLocal {

using nlohmann::json;

namespace {

// 16 MiB; operacao() stops reading a body that would pass it.
constexpr std::size_t maiorCorpoJson = 16 << 20;
constexpr std::size_t pedacoDeLeitura = 256 << 10;
constexpr int filaDeConexoes = 1024;
constexpr std::size_t maximoDeThreads = 512;

void responderJson(httplib::Response& res, int status, const json& corpo) {
    res.status = status;
    res.set_content(corpo.dump(), "application/json");
}

void responderErro(httplib::Response& res, int status, const std::string& texto) {
    responderJson(res, status, {{"error", texto}});
}

// Holds a transfer to about `bytesPorSegundo` by sleeping after each piece.
class Ritmo {
public:
    // The clock starts at construction, so a Ritmo has to be made when its transfer begins.
    explicit Ritmo(std::optional<std::int64_t> bytesPorSegundo)
        : bytesPorSegundo_(bytesPorSegundo), inicio_(std::chrono::steady_clock::now()) {}

    // A twentieth of a second's worth, to keep the flow even: 1000000 bytes per second gives
    // pieces of 50000. Rates under 20 divide to 0 and are raised to 1 byte. With no rate, or one
    // of 0 or less, the size is left alone.
    std::size_t pedaco(std::size_t maximo) const {
        if (!bytesPorSegundo_ || *bytesPorSegundo_ <= 0) return maximo;
        return std::clamp<std::size_t>(static_cast<std::size_t>(*bytesPorSegundo_ / 20), 1, maximo);
    }

    void passaram(std::size_t bytes) {
        if (!bytesPorSegundo_ || *bytesPorSegundo_ <= 0) return;
        // The due time comes from the running total, so a late wake-up is made good by the next
        // pieces: at 50000 bytes per second, 100000 bytes are due 2 seconds after the start. A due
        // time already past means no sleep.
        total_ += bytes;
        auto devido =
            inicio_ + std::chrono::duration<double>(static_cast<double>(total_) /
                                                    static_cast<double>(*bytesPorSegundo_));
        std::this_thread::sleep_until(devido);
    }

private:
    std::optional<std::int64_t> bytesPorSegundo_;
    std::chrono::steady_clock::time_point inicio_;
    std::size_t total_{0};
};

// Streams stored pieces from disk, applying the GET faults.
struct Entrega {
    // Files in body order, each with the number of bytes it contributes.
    std::vector<std::pair<std::filesystem::path, std::int64_t>> trechos;
    std::int64_t total{0};
    std::optional<Falha> falha;
    Ritmo ritmo{std::nullopt};
    // One file is open at a time, the one at index trechoAberto; -1 when none is.
    int descritor{-1};
    std::size_t trechoAberto{0};
    std::vector<char> buffer;

    // Entrega is passed around by shared_ptr: a plain copy would close the same descriptor twice.
    ~Entrega() {
        if (descritor >= 0) ::close(descritor);
    }

    // Reads up to `maximo` bytes at `posicao` of the whole body; false when a piece is missing.
    bool ler(std::int64_t posicao, std::size_t maximo, std::size_t& lidos) {
        std::int64_t inicio = 0;
        // With pieces of 100 and 50 bytes, position 120 falls in the second one at offset 20, with
        // 30 bytes left. A piece of size 0 matches no position and is skipped.
        for (std::size_t i = 0; i < trechos.size(); ++i) {
            if (posicao < inicio + trechos[i].second) {
                if (descritor < 0 || trechoAberto != i) {
                    if (descritor >= 0) ::close(descritor);
                    descritor = ::open(trechos[i].first.c_str(), O_RDONLY | O_CLOEXEC);
                    trechoAberto = i;
                    if (descritor < 0) return false;
                }
                auto resto = static_cast<std::size_t>(inicio + trechos[i].second - posicao);
                // A read stops at the end of its piece, so the caller may get less than it asked
                // for and comes back with the next position.
                buffer.resize(std::min(maximo, resto));
                ssize_t n = ::pread(descritor, buffer.data(), buffer.size(), posicao - inicio);
                // Also reached when the file is shorter than its listed size. Reporting 0 bytes as
                // success would make no progress.
                if (n <= 0) return false;
                lidos = static_cast<std::size_t>(n);
                return true;
            }
            inicio += trechos[i].second;
        }
        return false;
    }
};

void servir(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Entrega> entrega,
            const std::string& tipo) {
    // An empty body has no middle to cut at, so the drop happens here instead of in the provider.
    if (entrega->falha && entrega->falha->derrubar && entrega->total == 0) {
        derrubarConexao(req);
        res.status = 500;
        return;
    }
    // Made anew here so that the pace counts from the start of the sending.
    entrega->ritmo = Ritmo(entrega->falha ? entrega->falha->bytesPorSegundo : std::nullopt);
    res.status = 200;
    // `req` can be captured by reference because the library sends the body while the request is
    // still alive; `entrega` is shared so that it lasts as long as the provider.
    res.set_content_provider(
        static_cast<std::size_t>(entrega->total), tipo,
        [entrega, &req](std::size_t posicao, std::size_t, httplib::DataSink& sink) {
            // For a body of 1001 bytes the middle is 500: a drop sends bytes 0 to 499 and then
            // cuts, and a corruption alters byte 500.
            auto meio = entrega->total / 2;
            auto pos = static_cast<std::int64_t>(posicao);
            bool derrubar = entrega->falha && entrega->falha->derrubar;
            if (derrubar && pos >= meio) {
                derrubarConexao(req);
                return false;
            }
            std::size_t maximo = entrega->ritmo.pedaco(pedacoDeLeitura);
            // Ends the read right at the middle. pos is below it here, so the difference is at
            // least 1.
            if (derrubar) maximo = std::min(maximo, static_cast<std::size_t>(meio - pos));
            std::size_t lidos = 0;
            if (!entrega->ler(pos, maximo, lidos)) return false;
            // True for the piece that contains the middle byte. XOR with a non-zero value is sure
            // to change that byte, so the length stays right while the content does not.
            if (entrega->falha && entrega->falha->corromper && meio >= pos &&
                meio < pos + static_cast<std::int64_t>(lidos)) {
                entrega->buffer[static_cast<std::size_t>(meio - pos)] ^= 0x5a;
            }
            if (!sink.write(entrega->buffer.data(), lidos)) return false;
            entrega->ritmo.passaram(lidos);
            return true;
        });
}

// The answer of a "verify" call whose verdict a fault decides: nothing is checked or completed.
json vereditoProgramado(const json& veredito, const json& corpo) {
    json resultados = json::array();
    const json* files = corpo.contains("files") ? &corpo["files"] : nullptr;
    // A null verdict, or a body with no "files" list, gives an empty result list.
    if (veredito.is_null() || !files || !files->is_array()) return {{"results", resultados}};
    for (const auto& arquivo : *files) {
        // Starts as refused; update() then lays the verdict over it, so {"ok": true} turns it into
        // an acceptance, and members the verdict does not mention keep these values.
        json resultado = {{"id", arquivo.is_object() ? arquivo.value("id", json()) : json()},
                          {"ok", false}};
        resultado.update(veredito);
        resultados.push_back(std::move(resultado));
    }
    return {{"results", std::move(resultados)}};
}

bool deLoopback(const httplib::Request& req) {
    return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
}

// Answers `tamanho` bytes of "[" in chunks as fast as the client takes them, counting them.
void responderCorpoEnorme(httplib::Response& res, std::int64_t tamanho,
                          std::shared_ptr<std::atomic<std::int64_t>> enviados) {
    // Shared because the library stores the provider as a copyable function, and the count has to
    // carry on from one call to the next.
    auto restantes = std::make_shared<std::int64_t>(tamanho);
    res.set_chunked_content_provider(
        "application/json", [restantes, enviados](std::size_t, httplib::DataSink& sink) {
            static const std::string pedaco(pedacoDeLeitura, '[');
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(*restantes, static_cast<std::int64_t>(pedaco.size())));
            // 600 KiB go out as 256, 256 and 88 KiB; the call after that finds nothing left and
            // closes the chunked body.
            if (n == 0) {
                sink.done();
                return true;
            }
            // Both counts move after a successful write, so a client that leaves early stops them
            // there.
            if (!sink.write(pedaco.data(), n)) return false;
            *restantes -= static_cast<std::int64_t>(n);
            *enviados += static_cast<std::int64_t>(n);
            return true;
        });
}

// Answers the file's bytes, read as they go out; a file that cannot be read answers 500.
void responderArquivo(httplib::Response& res, const std::filesystem::path& caminho) {
    auto arquivo = std::make_shared<std::ifstream>(caminho, std::ios::binary);
    std::error_code erro;
    const auto tamanho = std::filesystem::file_size(caminho, erro);
    if (!*arquivo || erro) {
        res.status = 500;
        res.set_content(json{{"error", "corpoDoArquivo ilegível"}}.dump(), "application/json");
        return;
    }
    res.set_content_provider(
        tamanho, "application/json",
        [arquivo](std::size_t inicio, std::size_t quantos, httplib::DataSink& sink) {
            std::string pedaco(std::min(quantos, pedacoDeLeitura), '\0');
            arquivo->seekg(static_cast<std::streamoff>(inicio));
            arquivo->read(pedaco.data(), static_cast<std::streamsize>(pedaco.size()));
            // A file cut short after its size was announced puts the stream in its fail state, and
            // the false ends the transfer.
            return *arquivo && sink.write(pedaco.data(), pedaco.size());
        });
}

}  // namespace

// What a handler carries through one request: its log entry, the fault that applies and the
// counter for huge bodies. The fault is a copy, so dropping it from roteiro_ midway does not
// change a call in progress.
struct Servico::Chamada {
    std::shared_ptr<Pedido> pedido;
    std::optional<Falha> falha;
    std::shared_ptr<std::atomic<std::int64_t>> bytesDeCorposEnormes;

    // A fault answers in place of the service (the request then has no effect).
    bool respostaProgramada() const {
        // derrubar is left out because callers treat a dropped connection separately. Holds,
        // delays and pace are left out because they let the real answer through.
        return falha && (falha->status || falha->corpo || falha->redirecionar ||
                         falha->corpoEnorme || falha->corpoDoArquivo);
    }

    // Applies the faults that decide the whole answer; true when the answer is settled.
    bool respondidaPelaFalha(const httplib::Request& req, httplib::Response& res) const {
        if (!falha) return false;
        // A drop beats a redirect, and a redirect beats any body.
        if (falha->derrubar) {
            derrubarConexao(req);
            res.status = 500;
            return true;
        }
        if (!respostaProgramada()) return false;
        if (falha->redirecionar) {
            res.status = falha->status.value_or(302);
            res.set_header("Location", *falha->redirecionar);
            return true;
        }
        res.status = falha->status.value_or(200);
        // One body at most is sent, the first one set in this order. The last branch is reached
        // when the fault gives just a status; it adds a JSON error unless semCorpoDeErro is set.
        if (falha->corpoEnorme) {
            responderCorpoEnorme(res, *falha->corpoEnorme, bytesDeCorposEnormes);
        } else if (falha->corpoDoArquivo) {
            responderArquivo(res, *falha->corpoDoArquivo);
        } else if (falha->corpo) {
            res.set_content(*falha->corpo, "application/json");
        } else if (!falha->semCorpoDeErro) {
            res.set_content(json{{"error", "falha programada"}}.dump(), "application/json");
        }
        return true;
    }
};

Servico::Servico(Configuracao configuracao) : configuracao_(std::move(configuracao)) {
    // A client that goes away mid-answer must not end the process.
    static std::once_flag sinal;
    // The signal setting belongs to the whole process, so one call serves all instances.
    std::call_once(sinal, [] { std::signal(SIGPIPE, SIG_IGN); });
    if (configuracao_.pasta.empty()) throw std::runtime_error("pasta de dados não informada");
    // Kept apart from the configuration because iniciar() replaces 0 with the port it was given,
    // and a restart has to come back on that one.
    porta_ = configuracao_.porta;
    iniciar();
}

Servico::~Servico() {
    parar();
}

std::string Servico::base() const {
    return "http://127.0.0.1:" + std::to_string(porta_) + "/";
}

void Servico::iniciar() {
    http_ = std::make_unique<httplib::Server>();
    // The library takes ownership of the queue.
    http_->new_task_queue = [] { return new FilaDeTrabalho(maximoDeThreads); };
    http_->set_keep_alive_max_count(1000000);
    http_->set_keep_alive_timeout(30);
    http_->set_read_timeout(60);
    http_->set_write_timeout(60);
    http_->set_tcp_nodelay(true);
    int escutador = -1;
    // Runs during the bind below, which is why it can hold a reference to a local. It keeps the
    // listening descriptor for the second listen().
    http_->set_socket_options([&escutador](int descritor) {
        // SO_REUSEADDR lets a restart bind the same port while connections of the previous run
        // linger in TIME_WAIT.
        int sim = 1;
        ::setsockopt(descritor, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
        escutador = descritor;
    });
    if (configuracao_.detalhado) {
        http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
    // Port 0 leaves the choice to the system; the number is stored in porta_ before base() uses
    // it.
    bool ligado = porta_ == 0
                      ? (porta_ = static_cast<std::uint16_t>(http_->bind_to_any_port("127.0.0.1")),
                         porta_ > 0)
                      : http_->bind_to_port("127.0.0.1", porta_);
    if (!ligado) {
        throw std::runtime_error("não foi possível escutar em 127.0.0.1:" + std::to_string(porta_));
    }
    // The library's backlog is tiny; many parallel transfers connect at once.
    if (escutador >= 0) ::listen(escutador, filaDeConexoes);
    // base() needs the final port and the handlers need acervo_, so this and the routes come
    // before the thread that accepts connections.
    acervo_ = std::make_unique<Acervo>(configuracao_, base());
    montarRotas();
    escuta_ = std::thread([this] { http_->listen_after_bind(); });
    // Returning earlier would let parar() call stop() on a server that has not begun to listen.
    while (!http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Servico::parar() {
    // Makes a second call do nothing, as when the destructor follows an explicit parar().
    if (!http_) return;
    // A held call would keep its worker, and the stop waits for every worker.
    roteiro_.permitirSegurar(false);
    http_->stop();
    derrubarConexoesDaPorta(porta_);
    // The handlers use acervo_ and the thread uses http_, so both are released after it has ended,
    // the server first.
    escuta_.join();
    http_.reset();
    acervo_.reset();
}

void Servico::reiniciar() {
    parar();
    // parar() leaves holds switched off, so they are switched on again before new calls arrive.
    // The faults, the call counts and the request log are not reset by a restart.
    roteiro_.permitirSegurar(true);
    iniciar();
}

void Servico::montarRotas() {
    using namespace std::placeholders;
    // The first group lets any prefix stand before the fixed part, so tokens and names are found
    // in matches[2]. Handlers that take a ContentReader get the body as it arrives, not after it
    // was read whole.
    http_->Post(R"((.*)/api/qv/drive)",
                [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& leitor) { operacao(req, res, leitor); });
    http_->Get(R"((.*)/api/qv/me)", std::bind(&Servico::conta, this, _1, _2));
    http_->Put(R"((.*)/armazem/([0-9a-f]+))",
               [this](const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& leitor) { receber(req, res, leitor); });
    http_->Get(R"((.*)/baixar/([0-9a-f]+))", std::bind(&Servico::entregar, this, _1, _2));
    http_->Get(R"((.*)/downloads/([^/]+))", std::bind(&Servico::downloads, this, _1, _2));
    if (configuracao_.controle) montarControle();
}

// The order matters: the request is logged and counted first, so a test can see it while it is
// held. Then come aoChegar, the hold and the delay in seconds. No lock taken here is still kept at
// that point, so aoChegar may call pedidos() itself.
Servico::Chamada Servico::comecar(const httplib::Request& req, std::string rota,
                                  std::string corpo) {
    auto pedido = std::make_shared<Pedido>();
    pedido->metodo = req.method;
    pedido->caminho = req.path;
    pedido->rota = rota;
    // The library adds the connection's addresses as headers of its own.
    static const std::set<std::string> daBiblioteca = {"remote_addr", "remote_port", "local_addr",
                                                       "local_port"};
    for (const auto& [nome, valor] : req.headers) {
        std::string minusculo = minusculas(nome);
        if (!daBiblioteca.contains(minusculo)) pedido->cabecalhos[minusculo] = valor;
    }
    // Taken before the move below empties `corpo`.
    pedido->bytesDoCorpo = static_cast<std::int64_t>(corpo.size());
    pedido->corpo = std::move(corpo);
    if (configuracao_.registrarPedidos) {
        std::lock_guard trava(travaDosPedidos_);
        // The log shares the entry with the handler, which fills in the received size or the
        // answer later under the same lock.
        pedidos_.push_back(pedido);
    }
    Chamada chamada{pedido, roteiro_.chamada(rota), bytesDeCorposEnormes_};
    if (chamada.falha && chamada.falha->aoChegar) chamada.falha->aoChegar();
    if (chamada.falha && chamada.falha->segurar) roteiro_.segurar(rota);
    if (chamada.falha && chamada.falha->demora > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(chamada.falha->demora));
    }
    return chamada;
}

bool Servico::chaveAceita(const httplib::Request& req) const {
    // A missing header reads as empty text and is refused. The prefix must match exactly, its
    // space included, and the rest must equal a configured key; with no keys configured every
    // request is refused.
    const std::string autorizacao = req.get_header_value("Authorization");
    static constexpr std::string_view prefixo = "Bearer ";
    if (!autorizacao.starts_with(prefixo)) return false;
    return std::find(configuracao_.chaves.begin(), configuracao_.chaves.end(),
                     autorizacao.substr(prefixo.size())) != configuracao_.chaves.end();
}

void Servico::operacao(const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& leitor) {
    std::string texto;
    bool grandeDemais = false;
    leitor([&](const char* dados, std::size_t tamanho) {
        // Tested before the append, so `texto` stays within the limit; the false stops the
        // reading.
        if (texto.size() + tamanho > maiorCorpoJson) {
            grandeDemais = true;
            return false;
        }
        texto.append(dados, tamanho);
        return true;
    });
    // Parsing without exceptions gives a discarded value for bad JSON. Neither that nor the null
    // of an oversized body is an object, so `passo` stays empty and the route is "step:".
    json corpo = grandeDemais ? json() : json::parse(texto, nullptr, false);
    std::string passo;
    if (corpo.is_object() && corpo.contains("step") && corpo["step"].is_string()) {
        passo = corpo["step"].get<std::string>();
    }
    // The body had to be read first because the step inside it names the route, such as
    // "step:verify".
    Chamada chamada = comecar(req, "step:" + passo, std::move(texto));
    // A lambda, so that each early return still reaches the recording of the answer below.
    const auto atender = [&] {
        if (chamada.respondidaPelaFalha(req, res)) return;
        if (!chaveAceita(req)) return responderErro(res, 401, "Chave inválida");
        if (grandeDemais) return responderErro(res, 413, "Corpo grande demais");
        if (corpo.is_discarded()) return responderErro(res, 400, "O corpo não é JSON");
        try {
            // Comes after the key and JSON checks, so those still apply to a call with a
            // programmed verdict; acervo_ is not touched.
            if (chamada.falha && chamada.falha->veredito && passo == "verify") {
                return responderJson(res, 200, vereditoProgramado(*chamada.falha->veredito, corpo));
            }
            responderJson(res, 200, responder(*acervo_, corpo));
        } catch (const ErroDoPedido& erro) {
            // The error brings its own status; other exceptions become a 500.
            responderErro(res, erro.status, erro.what());
        } catch (const std::exception& erro) {
            responderErro(res, 500, erro.what());
        }
    };
    atender();
    if (!configuracao_.registrarPedidos) return;
    std::lock_guard trava(travaDosPedidos_);
    // Locked because pedidos() may be copying this entry in another thread. An answer streamed by
    // a provider leaves res.body empty, so its bytes are not recorded.
    chamada.pedido->resposta = res.body;
}

void Servico::conta(const httplib::Request& req, httplib::Response& res) {
    Chamada chamada = comecar(req, "me");
    // Same order as in operacao(): the fault first, then the key.
    if (chamada.respondidaPelaFalha(req, res)) return;
    if (!chaveAceita(req)) return responderErro(res, 401, "Chave inválida");
    responderJson(res, 200, {{"email", configuracao_.email}});
}

void Servico::receber(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& leitor) {
    std::string token = req.matches[2];
    // Looked up before comecar() because the route name depends on it; an unknown token counts as
    // "put". The token in the address is what admits the upload: no key is asked for here.
    std::optional<Alvo> alvo = acervo_->alvo(token);
    bool miniatura = alvo && alvo->tipo == Alvo::Tipo::miniatura;
    Chamada chamada = comecar(req, miniatura ? "put-thumb" : "put");
    const std::optional<Falha>& falha = chamada.falha;

    // A missing header reads as 0, and a programmed drop then happens at the first piece.
    auto declarado =
        static_cast<std::int64_t>(req.get_header_value<std::uint64_t>("Content-Length"));
    bool derrubar = falha && falha->derrubar;
    // Without a recording the body is still read, so the client can finish sending and get the
    // programmed answer.
    bool guardar = alvo && !chamada.respostaProgramada() && !derrubar;
    std::unique_ptr<Objetos::Gravacao> gravacao = guardar ? acervo_->objetos().novo() : nullptr;
    Ritmo ritmo(falha ? falha->bytesPorSegundo : std::nullopt);
    std::int64_t recebidos = 0;
    bool discoFalhou = false;
    const bool inteiro = leitor([&](const char* dados, std::size_t tamanho) {
        // With 1000 bytes declared and pieces of 400, the first passes and the second, reaching
        // 800, cuts the connection; `recebidos` stays at 400.
        if (derrubar && recebidos + static_cast<std::int64_t>(tamanho) >= declarado / 2) {
            derrubarConexao(req);
            return false;
        }
        recebidos += static_cast<std::int64_t>(tamanho);
        if (gravacao && !gravacao->escrever(dados, tamanho)) {
            discoFalhou = true;
            return false;
        }
        ritmo.passaram(tamanho);
        return true;
    });
    {
        std::lock_guard trava(travaDosPedidos_);
        chamada.pedido->bytesDoCorpo = recebidos;
    }
    if (derrubar) {
        derrubarConexao(req);  // an empty body never reached the cut above
        res.status = 500;
        return;
    }
    if (chamada.respondidaPelaFalha(req, res)) return;
    if (!alvo) return responderErro(res, 403, "Endereço inválido ou expirado");
    // Asked before `inteiro`, which is false here too because the reader was told to stop. The
    // other order would report a disk failure as an incomplete body.
    if (discoFalhou) return responderErro(res, 500, "Falha ao gravar");
    // A body that ended before its declared length (the client went away) is never stored.
    if (!inteiro) return responderErro(res, 400, "Corpo incompleto");
    Objeto objeto;
    try {
        // `gravacao` is set at this point: an unknown token, a drop and a programmed answer, the
        // cases that leave it null, have all returned above.
        objeto = gravacao->terminar();
    } catch (const std::exception& erro) {
        return responderErro(res, 500, erro.what());
    }
    // Copied out because `objeto` is moved away before the ETag is built.
    std::string md5 = objeto.md5;
    bytesRecebidos_ += objeto.size;
    acervo_->receber(*alvo, std::move(objeto));
    res.status = 200;
    // A fault can replace the tag, and an empty one leaves the header out; otherwise it is the MD5
    // in quotes.
    std::string etag = falha && falha->etag ? *falha->etag : "\"" + md5 + "\"";
    if (!etag.empty()) res.set_header("ETag", etag);
}

void Servico::entregar(const httplib::Request& req, httplib::Response& res) {
    Chamada chamada = comecar(req, "get");
    auto falha = chamada.falha;
    // A drop is left to servir(), which sends the first half of the body; respondidaPelaFalha()
    // would cut before any byte.
    if (falha && !falha->derrubar && chamada.respondidaPelaFalha(req, res)) return;
    std::optional<Leitura> leitura = acervo_->leitura(req.matches[2]);
    if (!leitura) return responderErro(res, 403, "Endereço inválido ou expirado");
    if (!leitura->guardado) return responderErro(res, 410, "Conteúdo não guardado");
    auto entrega = std::make_shared<Entrega>();
    entrega->trechos = std::move(leitura->trechos);
    entrega->total = leitura->size;
    entrega->falha = falha;
    servir(req, res, entrega, "application/octet-stream");
}

void Servico::downloads(const httplib::Request& req, httplib::Response& res) {
    Chamada chamada = comecar(req, "downloads");
    auto falha = chamada.falha;
    if (falha && !falha->derrubar && chamada.respondidaPelaFalha(req, res)) return;
    std::string nome = req.matches[2];
    std::error_code erro;
    auto caminho = configuracao_.pastaDeDownloads / nome;
    // The route admits one component without "/", so with "." and ".." turned away the path names
    // an entry directly in the folder. Passing `erro` keeps is_regular_file() from throwing, and a
    // missing file becomes a 404.
    if (configuracao_.pastaDeDownloads.empty() || nome == "." || nome == ".." ||
        !std::filesystem::is_regular_file(caminho, erro)) {
        return responderErro(res, 404, "Não encontrado");
    }
    auto entrega = std::make_shared<Entrega>();
    entrega->total = static_cast<std::int64_t>(std::filesystem::file_size(caminho, erro));
    // The whole file is one piece, so Entrega serves it the same way as stored content.
    entrega->trechos.emplace_back(caminho, entrega->total);
    entrega->falha = falha;
    servir(req, res, entrega,
           caminho.extension() == ".json" ? "application/json" : "application/octet-stream");
}

void Servico::montarControle() {
    // Wraps an action so that the check of the peer address and the conversion of ErroDoPedido
    // into a status are written once for all control routes.
    auto soDeLoopback = [](auto acao) {
        return [acao](const httplib::Request& req, httplib::Response& res) {
            if (!deLoopback(req)) return responderErro(res, 403, "Só de loopback");
            try {
                acao(req, res);
            } catch (const ErroDoPedido& erro) {
                responderErro(res, erro.status, erro.what());
            }
        };
    };
    http_->Post("/_controle/falhas", soDeLoopback([this](const auto& req, auto& res) {
                    json corpo = json::parse(req.body, nullptr, false);
                    roteiro_.programar(falhaDeJson(corpo));
                    responderJson(res, 200, json::object());
                }));
    http_->Delete("/_controle/falhas", soDeLoopback([this](const auto&, auto& res) {
                      roteiro_.limpar();
                      responderJson(res, 200, json::object());
                  }));
    http_->Post("/_controle/soltar", soDeLoopback([this](const auto& req, auto& res) {
                    // Without "rota" the value is empty, which soltar() takes as all routes;
                    // pedidos() reads it the same way below.
                    roteiro_.soltar(req.get_param_value("rota"));
                    responderJson(res, 200, json::object());
                }));
    http_->Get("/_controle/pedidos", soDeLoopback([this](const auto& req, auto& res) {
                   json lista = json::array();
                   for (const auto& pedido : pedidos(req.get_param_value("rota"))) {
                       lista.push_back(pedidoParaJson(pedido));
                   }
                   responderJson(res, 200, lista);
               }));
    http_->Delete("/_controle/pedidos", soDeLoopback([this](const auto&, auto& res) {
                      limparPedidos();
                      responderJson(res, 200, json::object());
                  }));
}

// Returns copies made under the lock, so the caller's list does not change when handlers complete
// their entries later.
std::vector<Pedido> Servico::pedidos(std::string_view rota) const {
    std::lock_guard trava(travaDosPedidos_);
    std::vector<Pedido> lista;
    for (const auto& pedido : pedidos_) {
        if (rota.empty() || pedido->rota == rota) lista.push_back(*pedido);
    }
    return lista;
}

std::size_t Servico::quantosPedidos() const {
    std::lock_guard trava(travaDosPedidos_);
    return pedidos_.size();
}

void Servico::limparPedidos() {
    std::lock_guard trava(travaDosPedidos_);
    // A request in progress has its own pointer to its entry and can still write to it after it
    // has left the log.
    pedidos_.clear();
}

}  // namespace DriveLocal
