#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// fesk-drive-local: a real HTTP stand-in of the fesk.drive service on 127.0.0.1.
//
// Addresses under base() (every one also answers under any path prefix, so a client whose base
// address is base() + "x/" reaches the same service):
//   POST api/qv/drive         the operation endpoint; JSON body with "step"; bearer key required
//   GET  api/qv/me            the account: {"email": ...}; bearer key required
//   PUT  armazem/<token>      storage: a one-request file, one part, or a thumbnail; the token is
//                             the only credential; answers 200 with ETag: "<md5 hex of the body>"
//   GET  baixar/<token>       storage: the bytes of a complete file, streamed
//   GET  downloads/<name>     files of Configuracao::pastaDeDownloads (the update manifest
//                             fesk.notch.json and the archives beside it); no key
//   /_controle/...            only when Configuracao::controle is set, only from loopback: the
//                             fault script and the request log as JSON (see Controle.h)
// Errors of the operation endpoint and the account are {"error": text} with a 4xx status; a wrong
// or missing key gives 401. An unknown storage token gives 403, as an expired pre-signed address.
namespace DriveLocal {

struct Configuracao {
    // Data folder: metadata (the snapshot estado.json and the journal of the changes since,
    // diario-<n>.jsonl) and one file per stored object. Created when missing.
    std::filesystem::path pasta{};
    // Accepted bearer keys.
    std::vector<std::string> chaves{"fsk_chave-de-teste"};
    // The account's e-mail address, answered by api/qv/me.
    std::string email{"teste@fesk.local"};
    // The account's limit in bytes, reported by "space" (absent: no "limit"); uploads are not
    // refused by it, the client checks the space itself.
    std::optional<std::int64_t> limiteDeEspaco{};
    // Part size handed out for files above the client's "singleMax".
    std::int64_t tamanhoDaParte{8 * 1024 * 1024};
    // Files above this size go in parts whatever "singleMax" the client sends; absent = the
    // client's value. Lets tests upload in parts without files of the client's threshold.
    std::optional<std::int64_t> limiteUnico;
    // Test-only lifetime of download addresses: the addresses one "download" answer hands out
    // serve that many GETs in all, then answer 403 as expired ones do. Absent: a file keeps one
    // address that never expires.
    std::optional<int> downloadsPorListagem;
    // Sink: PUT bodies are hashed and counted, never written; GET of such a file answers 410.
    bool sumidouro{false};
    // Served under downloads/; empty = downloads/ answers 404.
    std::filesystem::path pastaDeDownloads{};
    // 0 = any free port.
    std::uint16_t porta{0};
    // One line per request on stderr.
    bool detalhado{false};
    // Enables the loopback-only /_controle/ routes (the executable's fault scripts).
    bool controle{false};
    // Keeps every request received, for pedidos() and /_controle/pedidos. The executable keeps
    // them only with the control routes: an upload of a million files would take gigabytes.
    bool registrarPedidos{true};
    // Journal bytes beyond the snapshot's own size that have a new snapshot written (tests lower
    // it to have one written at almost every change).
    std::int64_t diarioParaCompactar{64 << 20};
};

// One request as received. Recorded before any fault or key check, so refused requests appear too.
struct Pedido {
    std::string metodo{};   // "GET", "POST", "PUT"
    std::string caminho{};  // the request path, as sent
    // "me", "step:<name>" (the endpoint; "step:" when the body has no readable "step"), "put"
    // (file or part), "put-thumb", "get", "downloads", "" for anything else.
    std::string rota{};
    std::map<std::string, std::string> cabecalhos{};  // names lower-cased
    std::string corpo{};           // the body of JSON requests as received; empty for PUT and GET
    std::int64_t bytesDoCorpo{0};  // body bytes received (a dropped PUT counts what arrived)
    // The answer's body to a "step:" call, logged before it is sent: a storage address a client
    // holds is always in the log. Empty for the other routes.
    std::string resposta{};
};

// A fault scripted on one route. Calls of each route are counted from 1, from the server's start
// or the last limparFalhas(); a fault applies to calls aPartirDe .. aPartirDe + vezes - 1 of its
// route (vezes 0: every call from aPartirDe on). When several faults apply to one call, the one
// programmed first wins. Faults and call counts are not data: reiniciar() keeps them.
//
// What a fault does, in this order:
//   aoChegar         in-process only: called on the server's thread before anything else, so a
//                    test can change what the service holds between two calls (e.g. forget a
//                    file just before an inventory); the call is then answered as usual.
//   segurar          wait until soltar() lets the call's route go, the server goes down or a
//                    minute has passed, then go on below: a test keeps a call under way for as
//                    long as it needs.
//   demora           then wait that many real seconds, and go on below.
//   derrubar         cut the connection without an answer: on a PUT after reading half of the
//                    body (nothing is stored); on a GET after sending the headers and half of the
//                    bytes; elsewhere at once.
//   status / corpo   answer at once with status (200 when only corpo is given) and, as the body,
//                    corpo when given, nothing when semCorpoDeErro, else {"error": "falha
//                    programada"}. The request has no effect (a PUT body is read and dropped).
//   redirecionar     answer at once with status (302 when not given) and this Location header,
//                    no body; the request has no effect.
//   corpoEnorme      answer at once with status (200 when not given) and a body of that many
//                    bytes of "[" (never JSON), chunked, without a length, sent only as fast as
//                    the client takes it; bytesDeCorposEnormes() counts what went out. The request
//                    has no effect.
//   corpoDoArquivo   answer at once with status (200 when not given) and the bytes of that file,
//                    read from disk as they go out, as the body (answers of any size, for
//                    benchmarks and trying the client at a large account's sizes). The request
//                    has no effect.
//   etag             PUT only: store normally but answer this ETag header value exactly as given
//                    (write the quotes yourself); the empty text sends no ETag header.
//   veredito         "verify" only: the answer is made from it alone, one result per file asked,
//                    nothing is checked or completed: a JSON object gives {"id": <asked id>,
//                    "ok": false} with its members merged over, e.g. {"redo": [2]},
//                    {"redo": "restart"}, {"ok": true}; JSON null gives "results" empty.
//   bytesPorSegundo  PUT and GET: read or send the body at about that rate.
//   corromper        GET only: the middle byte of the body is flipped.
struct Falha {
    std::string rota{};
    int aPartirDe{1};
    int vezes{1};
    std::optional<int> status{};
    std::optional<std::string> corpo{};
    bool semCorpoDeErro{false};
    std::optional<std::string> redirecionar{};
    std::optional<std::int64_t> corpoEnorme{};
    std::optional<std::filesystem::path> corpoDoArquivo{};
    bool segurar{false};
    double demora{0};
    bool derrubar{false};
    std::optional<std::string> etag{};
    std::optional<nlohmann::json> veredito{};
    std::optional<std::int64_t> bytesPorSegundo{};
    bool corromper{false};
    std::function<void()> aoChegar{};
};

// A stored file as the service holds it, for tests to inspect.
struct Arquivo {
    std::string id{};
    std::string folderId{};
    std::string path{};
    std::int64_t size{0};
    std::string status{};                    // "ready" (complete), "uploading", "failed"
    std::optional<std::string> checksum{};   // complete files: md5 hex or "<hex>-<parts>"
    std::optional<std::int64_t> partSize{};  // files sent in parts
    std::optional<double> lastModified{};    // milliseconds since 1970, as registered
    bool miniatura{false};                   // a thumbnail was stored and reported done
};

class Servico;

class Servidor {
public:
    // Loads the data folder and listens on 127.0.0.1; throws std::runtime_error when it cannot.
    // Ignores SIGPIPE in the process: a client that goes away mid-answer must not end it.
    explicit Servidor(Configuracao configuracao);
    ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    // "http://127.0.0.1:PORT/"
    std::string base() const;
    std::uint16_t porta() const;

    void programar(Falha falha);
    // Drops every fault and restarts the call counts; calls held by a "segurar" fault go on.
    void limparFalhas();
    // Drops the route's "segurar" faults and lets its held calls go on: later calls are not held.
    void largar(const std::string& rota);
    // Lets every call held by a "segurar" fault go on, only those of one route when rota is given;
    // later calls of such a fault are held again.
    void soltar(std::string_view rota = {});
    // Calls held now, only those of one route when rota is given.
    int segurados(std::string_view rota = {}) const;

    // The requests received, in arrival order; only those of one route when rota is given.
    std::vector<Pedido> pedidos(std::string_view rota = {}) const;
    // How many requests pedidos() would list now, without copying them: cheap enough to poll.
    std::size_t quantosPedidos() const;
    void limparPedidos();

    // Goes down as a restarting server does: stops listening, cuts every open connection (requests
    // under way included), forgets what is held only in memory (storage tokens), then reloads
    // from the data folder and listens again on the same port.
    void reiniciar();

    // --- state, for tests ---
    // Creates a backup folder and returns its folderId.
    std::string criarPasta(std::string_view nome);
    // Stores a complete file as if uploaded (in parts of tamanhoDaParte when given, which gives the
    // multi-part checksum); returns its id. Replaces a file of the same path.
    std::string guardar(std::string_view folderId, std::string_view path, std::string_view conteudo,
                        std::optional<std::int64_t> tamanhoDaParte = {},
                        std::optional<double> lastModified = {});
    // The complete file at that path, else the latest upload of it; absent when neither exists.
    std::optional<Arquivo> arquivo(std::string_view folderId, std::string_view path) const;
    // The stored bytes of the complete file (absent when none, or in sink mode).
    std::optional<std::string> conteudo(std::string_view folderId, std::string_view path) const;
    // The stored thumbnail bytes of a file id, when one was stored.
    std::optional<std::string> miniatura(std::string_view fileId) const;
    // Forgets the file at that path (complete and unfinished uploads); false when there was none.
    bool remover(std::string_view folderId, std::string_view path);
    // Body bytes accepted by storage PUTs since the start.
    std::int64_t bytesRecebidos() const;
    // Body bytes of corpoEnorme answers written to clients since the start (those still in the
    // connection's buffers included).
    std::int64_t bytesDeCorposEnormes() const;
    // The index version the "index" step would answer now.
    std::string versao() const;

private:
    std::unique_ptr<Servico> servico_;
};

}  // namespace DriveLocal
