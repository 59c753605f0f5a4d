#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "FeskCore/ArquivoLocal.h"
#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Url.h"
#include "FeskCore/ErroDrive.h"

namespace FeskCore {

class Inventario;

// The service's error body, read only from answers outside 200-299.
struct MensagemDeErro {
    std::optional<std::string> error;
};

// The client of the fesk.drive service: an immutable value (base address, access key, session).
// Copies share the session. Every operation is a JSON POST to "api/qv/drive"; errors arrive as
// ErroDrive, cancellation as Cancelado.
class DriveAPI {
public:
    // ---- records the service sends (keys are the field names) ----

    struct Conta {
        std::string email;
    };

    struct Pasta {
        std::string folderId;
        std::string name;
        std::optional<std::string> adminUrl;
    };

    struct ParteFeita {
        std::int64_t n = 0;
        std::string etag;
        std::int64_t size = 0;
    };

    struct EnderecoDaParte {
        std::int64_t n = 0;
        std::string url;
    };

    struct Registro {
        std::string path;
        std::string id;
        std::string state;
        std::optional<std::string> url;
        std::optional<std::map<std::string, std::string>> headers;
        std::optional<std::string> uploadId;
        std::optional<std::int64_t> partSize;
        std::optional<std::vector<ParteFeita>> done;
        std::optional<std::vector<EnderecoDaParte>> partUrls;
    };

    struct Destino {
        std::string url;
        std::optional<std::map<std::string, std::string>> headers;
    };

    // What a failed server check asks to send again.
    struct Refazer {
        enum class Caso { partes, arquivo, recomecar };
        Caso caso = Caso::arquivo;
        std::vector<std::int64_t> partes;  // only for Caso::partes

        bool operator==(const Refazer&) const = default;
    };

    struct Conferencia {
        std::string id;
        bool ok = false;
        std::optional<Refazer> redo;
        std::optional<std::string> error;
    };

    // Never read or written as JSON: conferir turns it into an entry of its body.
    struct PedidoDeConferencia {
        std::string id;
        std::optional<std::string> md5;
        std::optional<std::vector<std::string>> partes;  // sent as "parts"
    };

    struct Indice {
        struct Pasta {
            std::string id;
            std::string name;
            std::int64_t size = 0;
            std::int64_t files = 0;
            double at = 0;
            bool uploading = false;

            bool operator==(const Pasta&) const = default;
        };
        struct Sub {
            std::string f;
            std::string p;
            std::int64_t n = 0;
            std::int64_t s = 0;

            bool operator==(const Sub&) const = default;
        };

        std::string version;
        std::vector<Pasta> backups;
        std::vector<Sub> dirs;

        bool operator==(const Indice&) const = default;
    };

    // One row of the backup list: a backup, or a sub-folder of one (folderId, prefix, parent set).
    struct Backup {
        std::string id;
        std::string name;
        std::int64_t size = 0;
        std::int64_t files = 0;
        double at = 0;
        std::optional<std::string> folderId;
        std::optional<std::string> prefix;
        std::optional<std::string> parent;

        // The service folder the row stands for.
        const std::string& pasta() const { return folderId ? *folderId : id; }

        bool operator==(const Backup&) const = default;
    };

    struct Guardado {
        std::string path;
        std::int64_t size = 0;
        std::string status;
        std::optional<std::string> checksum;
        std::optional<std::int64_t> partSize;
        std::optional<double> lastModified;

        bool operator==(const Guardado&) const = default;
    };

    struct ArquivoGuardado {
        std::string id;
        std::string path;
        std::int64_t size = 0;
        std::optional<std::string> checksum;
        std::optional<std::int64_t> partSize;
        std::optional<double> lastModified;
        std::string url;
    };

    // ---- answer records of the steps ----

    struct RespostaDoIndice {
        std::optional<bool> same;
        std::string version;
        std::optional<std::vector<Indice::Pasta>> backups;
        std::optional<std::vector<Indice::Sub>> dirs;

        bool operator==(const RespostaDoIndice&) const = default;
    };
    struct RespostaDoRegistro {
        std::vector<Registro> files;
    };
    struct RespostaDasPartes {
        std::vector<std::string> urls;
    };
    struct RespostaDaConferencia {
        std::vector<Conferencia> results;
    };
    // Any well-formed JSON body; nothing in it is read.
    struct RespostaVazia {};
    // Defined beside Inventario.
    struct RespostaDoInventario;
    struct RespostaDoDescarte {
        std::int64_t deleted = 0;
    };
    struct RespostaDoEspaco {
        std::int64_t used = 0;
        std::optional<std::int64_t> limit;
    };
    struct RespostaDosBackups {
        std::vector<Backup> backups;

        bool operator==(const RespostaDosBackups&) const = default;
    };
    struct PaginaParaBaixar {
        struct Folder {
            std::string name;
        };
        Folder folder;
        std::vector<ArquivoGuardado> files;
        std::optional<std::int64_t> total;
    };

    // ---- results of the operations ----

    struct Espaco {
        std::int64_t usado = 0;
        std::optional<std::int64_t> limite;
    };
    struct ParaBaixar {
        std::string nome;
        std::vector<ArquivoGuardado> arquivos;
    };

    // A JSON value that does not have the shape of the record read from it.
    class LeituraInvalida : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    DriveAPI(Url servidor, std::string chave, std::shared_ptr<Sessao> sessao)
        : servidor_(std::move(servidor)), chave_(std::move(chave)), sessao_(std::move(sessao)) {}

    const Url& servidor() const { return servidor_; }
    const std::string& chave() const { return chave_; }

    // The process-wide session, created on first use and never released.
    static std::shared_ptr<Sessao> sessaoSemCache();

    // POSTs the body to the operation endpoint and reads the answer as R; up to 4 attempts with
    // waits of 2, 4 and 6 s while there is no answer (status 0) or a server error (>= 500).
    template <class R>
    R post(const nlohmann::json& corpo) const;

    // Sends one prepared request and reads its answer as R (see lerResposta).
    template <class R>
    R pedir(const Sessao::Pedido& pedido) const;

    // Reads one answer of the service as R: a 2xx answer whose body is JSON of R's shape; any
    // other answer is thrown as the ErroDrive it stands for.
    template <class R>
    static R lerResposta(const Sessao::Resposta& resposta);

    // What reads the body of a 2xx answer; throws nlohmann::json::exception or LeituraInvalida
    // when the body is not what it should be.
    using Leitor = std::function<void(std::string_view corpo)>;

    // Checks the key: GET "api/qv/me", one attempt.
    Conta conta() const;

    // The error of a request with a text that is not UTF-8, which is never sent.
    static constexpr const char* textoNaoUtf8 = "Nome que o fesk.drive não aceita (não é UTF-8)";

    // The longest text the service takes in a member, in bytes.
    static constexpr std::size_t maiorTexto = 4096;

    // Whether the service takes `caminho` as a file's path inside a backup: UTF-8 of at most
    // maiorTexto bytes, relative, with no empty, "." or ".." component. It refuses a whole
    // registration that holds one path it does not take, naming no file, so such a file is kept
    // out of every request.
    static bool aceitaCaminho(std::string_view caminho);

    // ---- operations ----

    // Absent when the index the caller holds (versao) is current.
    std::optional<Indice> indice(const std::optional<std::string>& versao) const;
    Pasta pasta(const std::string& nome, const std::optional<std::string>& idAnterior) const;
    std::vector<Registro> registrar(const std::string& pasta,
                                    const std::vector<ArquivoLocal>& arquivos,
                                    const std::set<std::string>& forcar) const;
    std::vector<std::string> urlsDasPartes(const std::string& arquivo,
                                           const std::vector<std::int64_t>& partes) const;
    Destino destinoUnico(const std::string& arquivo) const;
    // By file id; when an id comes back twice the first result wins.
    std::map<std::string, Conferencia> conferir(
        const std::vector<PedidoDeConferencia>& pedidos) const;
    Destino destinoDaMiniatura(const std::string& arquivo, std::int64_t tamanho) const;
    void miniaturaFeita(const std::string& arquivo) const;
    // Never fails: every error, cancellation included, is dropped.
    void marcarFalha(const std::vector<std::string>& ids) const;
    Inventario inventario(const std::string& pasta, const std::string& prefixo) const;
    // The same inventory, each stored file handed to `guardado` as the answer is read, so that no
    // list of them is held; `recomecar` hears that what came before no longer counts (the list
    // came again in the answer, or the request is made anew).
    void inventario(const std::string& pasta, const std::string& prefixo,
                    const std::function<void(const Guardado&)>& guardado,
                    const std::function<void()>& recomecar) const;
    std::int64_t descartar(const std::string& pasta, const std::vector<std::string>& caminhos,
                           bool tudo) const;
    Espaco espaco() const;
    std::vector<Backup> backups(const std::string& busca, bool paraSalvar) const;
    // Every page of the list; a failing page fails the whole call.
    ParaBaixar arquivosParaBaixar(const std::string& backup,
                                  const std::optional<std::string>& prefixo) const;

private:
    // post() with the answer's body read by `ler`; `dosDados` as Sessao::Pedido::respostaDosDados.
    void postLendo(const nlohmann::json& corpo, bool dosDados, const Leitor& ler) const;
    // lerResposta() with the body read by `ler`.
    static void lerResposta(const Sessao::Resposta& resposta, const Leitor& ler);
    // Sends the request; a send that got no HTTP answer is an ErroDrive with status 0, an answer
    // the session refused (too large, redirected off the server) "Resposta inesperada".
    Sessao::Resposta receber(const Sessao::Pedido& pedido) const;
    // The error that an answer outside 200-299 stands for.
    static ErroDrive erroDaResposta(const Sessao::Resposta& resposta);
    Sessao::Pedido pedidoDaOperacao(const nlohmann::json& corpo) const;
    [[noreturn]] static void respostaInesperada(long status);

    Url servidor_;
    std::string chave_;
    std::shared_ptr<Sessao> sessao_;
};

// Strict readers: a required member missing, null or of the wrong type, or an integer that does
// not fit 64 bits, throws DriveAPI::LeituraInvalida; an optional member that is null is absent;
// members not listed are ignored.
void de_json(const nlohmann::json& json, MensagemDeErro& valor);
void de_json(const nlohmann::json& json, DriveAPI::Conta& valor);
void de_json(const nlohmann::json& json, DriveAPI::Pasta& valor);
void de_json(const nlohmann::json& json, DriveAPI::ParteFeita& valor);
void de_json(const nlohmann::json& json, DriveAPI::EnderecoDaParte& valor);
void de_json(const nlohmann::json& json, DriveAPI::Registro& valor);
void de_json(const nlohmann::json& json, DriveAPI::Destino& valor);
void de_json(const nlohmann::json& json, DriveAPI::Refazer& valor);
void de_json(const nlohmann::json& json, DriveAPI::Conferencia& valor);
void de_json(const nlohmann::json& json, DriveAPI::Indice& valor);
void de_json(const nlohmann::json& json, DriveAPI::Indice::Pasta& valor);
void de_json(const nlohmann::json& json, DriveAPI::Indice::Sub& valor);
void de_json(const nlohmann::json& json, DriveAPI::Backup& valor);
void de_json(const nlohmann::json& json, DriveAPI::Guardado& valor);
void de_json(const nlohmann::json& json, DriveAPI::ArquivoGuardado& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDoIndice& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDoRegistro& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDasPartes& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDaConferencia& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaVazia& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDoInventario& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDoDescarte& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDoEspaco& valor);
void de_json(const nlohmann::json& json, DriveAPI::RespostaDosBackups& valor);
void de_json(const nlohmann::json& json, DriveAPI::PaginaParaBaixar::Folder& valor);
void de_json(const nlohmann::json& json, DriveAPI::PaginaParaBaixar& valor);

// Reads a whole JSON text as the record, by the rules of de_json. The answers that grow with the
// user's data are read without holding their lists in the text's document tree: each element
// becomes a record as soon as it is parsed.
template <class R>
void de_texto(std::string_view texto, R& valor) {
    de_json(nlohmann::json::parse(texto), valor);
}
void de_texto(std::string_view texto, DriveAPI::RespostaDoIndice& valor);
void de_texto(std::string_view texto, DriveAPI::RespostaDoInventario& valor);
void de_texto(std::string_view texto, DriveAPI::RespostaDosBackups& valor);
// Reads an inventory answer handing each stored file to `guardado` as it is parsed; `recomecar`
// hears each occurrence of the list begin.
void lerInventario(std::string_view texto,
                   const std::function<void(const DriveAPI::Guardado&)>& guardado,
                   const std::function<void()>& recomecar);

// The answers that grow with the user's data, held under the session's larger ceiling.
template <class R>
inline constexpr bool respostaDosDados = std::is_same_v<R, DriveAPI::RespostaDoIndice> ||
                                         std::is_same_v<R, DriveAPI::RespostaDoInventario> ||
                                         std::is_same_v<R, DriveAPI::RespostaDosBackups>;

nlohmann::json para_json(const DriveAPI::Indice& indice);
nlohmann::json para_json(const DriveAPI::Indice::Pasta& pasta);
nlohmann::json para_json(const DriveAPI::Indice::Sub& sub);

template <class R>
R DriveAPI::pedir(const Sessao::Pedido& pedido) const {
    return lerResposta<R>(receber(pedido));
}

template <class R>
R DriveAPI::lerResposta(const Sessao::Resposta& resposta) {
    R valor{};
    lerResposta(resposta, [&valor](std::string_view corpo) { de_texto(corpo, valor); });
    return valor;
}

template <class R>
R DriveAPI::post(const nlohmann::json& corpo) const {
    R valor{};
    postLendo(corpo, respostaDosDados<R>,
              [&valor](std::string_view texto) { de_texto(texto, valor); });
    return valor;
}

}  // namespace FeskCore

template <>
struct std::hash<FeskCore::DriveAPI::Backup> {
    std::size_t operator()(const FeskCore::DriveAPI::Backup& backup) const noexcept;
};

// What inventario() returns, a list of the records above: every caller of it reads one.
#include "FeskCore/Inventario.h"
