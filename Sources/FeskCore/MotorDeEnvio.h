#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskCore/ArquivoLocal.h"
#include "FeskCore/Base/Sessao.h"
#include "FeskCore/ConferidorEmLote.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/FilaDeMiniaturas.h"
#include "FeskCore/ListaDeArquivos.h"

namespace FeskCore {

// The object every upload operation of one job runs on: the service client, the engine's own
// HTTP session for its PUTs, and one batching verifier shared by all its uploads. Its fields never
// change after construction, so its operations share it without a lock. The thumbnails of the
// files it uploads go to a queue that may outlive it: each job holds what it uses.
class MotorDeEnvio {
public:
    static constexpr int arquivosJuntos = 8;
    static constexpr int partesJuntas = 8;
    static constexpr int conexoesPorHost = 12;
    static constexpr std::size_t arquivosPorRegistro = 200;
    static constexpr std::size_t partesPorPedido = 50;
    static constexpr int tentativas = 5;
    static constexpr int conferenciasDoUnico = 3;
    static constexpr int passesDeRefazer = 3;
    static constexpr int maximoDeRecomecos = 2;
    // The most parts a storage takes for one file.
    static constexpr std::int64_t maximoDePartes = 10000;
    static constexpr double esperaPelasMiniaturas = 20;

    struct Resultado {
        // Relative paths of the files that gave up, in the order they were answered.
        std::vector<std::string> falhas;
        // Relative paths of the files that could not be opened, in the same order; each was
        // given up at once, without a transfer.
        std::vector<std::string> ilegiveis;
        // Files handed to enviar, whatever became of them.
        std::int64_t arquivos = 0;

        bool operator==(const Resultado&) const = default;
    };

    // The MD5 hex of every part of one multi-part upload, in part order ("" until known).
    class Codigos {
    public:
        explicit Codigos(std::int64_t partes);
        void definir(std::int64_t n, std::string hex);
        std::vector<std::string> copia() const;

    private:
        mutable std::mutex trava_;
        std::vector<std::string> hexes_;
    };

    // The PUT address known for each part about to be sent in one pass.
    class Enderecos {
    public:
        void guardar(std::int64_t n, std::string url);
        bool tem(std::int64_t n) const;
        // Removes and returns the part's address.
        std::optional<std::string> tirar(std::int64_t n);

    private:
        mutable std::mutex trava_;
        std::map<std::int64_t, std::string> urls_;
    };

    // `miniaturas`: the queue its thumbnails join; without one, a queue of its own, which makes
    // every thumbnail still queued before the engine is gone.
    explicit MotorDeEnvio(DriveAPI api, std::shared_ptr<FilaDeMiniaturas> miniaturas = nullptr);
    MotorDeEnvio(const MotorDeEnvio&) = delete;
    MotorDeEnvio& operator=(const MotorDeEnvio&) = delete;

    // Hears the `caminho` of a file this call uploaded.
    using Confirmado = std::function<void(const std::string& caminho)>;
    // Hears the `caminho` and the registration id of a file left without an end.
    using Abandonado = std::function<void(const std::string& caminho, const std::string& id)>;

    // Registers the files 200 at a time, counts those the service holds already, uploads the
    // others 8 at a time and reports each file that gave up, or that could not be opened;
    // `confirmado`, when given, hears each upload the service confirmed, on the calling thread;
    // `talvez`, on the thread of the file's upload, each file whose server check was with the
    // service when the call was cancelled: the service may hold it complete all the same;
    // `abandonado`, on the calling thread before the call throws, each file of the batch under
    // way that was registered and neither confirmed nor given up: the service holds it as still
    // uploading until it is reported.
    // Throws Cancelado, the registration's ErroDrive, or the first error of any one file's upload.
    Resultado enviar(const std::string& pasta, const ListaDeArquivos& arquivos,
                     Andamento& andamento, const std::set<std::string>& forcar,
                     const Confirmado& confirmado = {}, const Confirmado& talvez = {},
                     const Abandonado& abandonado = {});

    // Uploads one registered file, registering it again (at most twice) when the service asks
    // for it; `id`, when given, follows the id of its latest registration. True when the service
    // confirmed the file, false when it was given up; throws ArquivoIlegivel when the file could
    // not be opened.
    bool enviarArquivo(const DriveAPI::Registro& registro, const ArquivoLocal& arquivo,
                       const std::string& pasta, Andamento& andamento, int recomecos,
                       std::string* id = nullptr);

    // How the upload of one file, or of one part, ended.
    enum class Desfecho {
        confirmado,
        desistiu,
        // The service asked for the file to be registered again.
        registrarDeNovo,
    };

    // One-request upload with up to three server checks.
    Desfecho unico(const DriveAPI::Registro& registro, const ArquivoLocal& arquivo,
                   Andamento& andamento);

    // Sends bytes [inicio, inicio + tamanho) of `url` in up to five PUT tries and returns their
    // MD5 once the storage's ETag confirmed it; nullopt when it gave up. `renovar` yields a fresh
    // address after the storage refused one (400, 401, 403). A file that cannot be opened ends it
    // before any request with ArquivoIlegivel.
    std::optional<std::string> put(std::string endereco,
                                   std::map<std::string, std::string> cabecalhos,
                                   const std::filesystem::path& url, std::int64_t inicio,
                                   std::int64_t tamanho, const std::string& chave,
                                   const std::string& arquivo, Andamento& andamento,
                                   const std::function<DriveAPI::Destino()>& renovar);

    // Multi-part upload that keeps the parts the service already holds when they still match the
    // local file. Same outcomes as unico; a part size that cuts the file into more than
    // maximoDePartes parts gives it up at once.
    Desfecho emPartes(const DriveAPI::Registro& registro, const ArquivoLocal& arquivo,
                      std::int64_t tamanhoParte, Andamento& andamento);

    const DriveAPI api;
    // Shared with the thumbnail jobs, which send through them after the engine may be gone: a
    // job waiting for its turn holds no client of its own.
    const std::shared_ptr<const DriveAPI> apiDasMiniaturas;
    const std::shared_ptr<Sessao> sessao;
    ConferidorEmLote conferidor;
    const std::shared_ptr<FilaDeMiniaturas> miniaturas;
};

}  // namespace FeskCore
