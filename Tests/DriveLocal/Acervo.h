#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Diario.h"
#include "Objetos.h"
#include "Servidor.h"

namespace DriveLocal {

// A refused request: the HTTP status and the text that goes out as {"error": text}.
struct ErroDoPedido : std::runtime_error {
    ErroDoPedido(int status, const std::string& texto)
        : std::runtime_error(texto), status(status) {}
    int status;
};

struct ArquivoARegistrar {
    std::string path;
    std::int64_t size{0};
    std::optional<double> lastModified;
    bool force{false};
};

struct PedidoDeConferencia {
    std::string id;
    std::optional<std::string> md5;
    std::optional<std::vector<std::string>> parts;
};

// What a storage PUT address leads to.
struct Alvo {
    enum class Tipo { arquivo, parte, miniatura };
    Tipo tipo{Tipo::arquivo};
    std::string fileId;
    std::int64_t n{0};
};

// The stored bytes of a complete file, in order, for a download.
struct Leitura {
    std::vector<std::pair<std::filesystem::path, std::int64_t>> trechos;
    std::int64_t size{0};
    bool guardado{true};  // false in sink mode: only sizes and checksums were kept
};

// The account's data: backup folders, files and their uploads, storage tokens. Every operation
// takes the one lock. Each change's records go to the journal before its request is answered
// (see Diario), and a thread of its own folds the journal into a new snapshot now and then; so a
// change costs what it changed, not a rewrite of everything, and an ending process (SIGTERM or
// SIGKILL) loses nothing that was answered. Storage tokens live in memory only.
class Acervo {
public:
    Acervo(const Configuracao& configuracao, std::string base);
    ~Acervo();
    Acervo(const Acervo&) = delete;
    Acervo& operator=(const Acervo&) = delete;

    nlohmann::json indice(const std::optional<std::string>& versao) const;
    nlohmann::json pasta(const std::string& nome, const std::optional<std::string>& remoteId);
    nlohmann::json registrar(const std::string& folderId,
                             const std::vector<ArquivoARegistrar>& files, std::int64_t singleMax,
                             bool withUrls);
    nlohmann::json urlsDasPartes(const std::string& fileId,
                                 const std::vector<std::int64_t>& partes);
    nlohmann::json destinoUnico(const std::string& fileId);
    nlohmann::json conferir(const std::vector<PedidoDeConferencia>& pedidos);
    nlohmann::json destinoDaMiniatura(const std::string& fileId);
    nlohmann::json miniaturaFeita(const std::string& fileId);
    nlohmann::json marcarFalha(const std::vector<std::string>& ids);
    nlohmann::json inventario(const std::string& folderId, const std::string& prefixo) const;
    nlohmann::json descartar(const std::string& folderId, const std::vector<std::string>& paths,
                             bool tudo);
    nlohmann::json espaco() const;
    nlohmann::json backups(const std::string& busca, bool todos, bool subs) const;
    nlohmann::json baixar(const std::string& folderId, std::int64_t offset, std::int64_t limit,
                          const std::optional<std::string>& prefixo);

    // Storage.
    std::optional<Alvo> alvo(const std::string& token) const;
    // Keeps a received body for its target; drops it when the target is gone or complete.
    void receber(const Alvo& alvo, Objeto objeto);
    std::optional<Leitura> leitura(const std::string& token) const;
    const Objetos& objetos() const { return objetos_; }

    // For tests.
    std::string criarPasta(const std::string& nome);
    std::string guardar(const std::string& folderId, const std::string& path,
                        std::string_view conteudo, std::optional<std::int64_t> tamanhoDaParte,
                        std::optional<double> lastModified);
    std::optional<Arquivo> arquivo(const std::string& folderId, const std::string& path) const;
    std::optional<std::string> conteudo(const std::string& folderId, const std::string& path) const;
    std::optional<std::string> miniatura(const std::string& fileId) const;
    bool remover(const std::string& folderId, const std::string& path);
    std::string versao() const;

private:
    struct Ficha {
        std::string id, folderId, path, uploadId;
        std::int64_t size{0};
        std::optional<double> lastModified;
        std::string status;        // "uploading", "ready", "failed"
        std::int64_t partSize{0};  // 0: one request
        std::optional<Objeto> corpo;
        std::map<std::int64_t, Objeto> partes;
        std::optional<std::string> checksum;
        std::optional<Objeto> miniatura;
        bool miniaturaFeita{false};
    };
    struct PastaGuardada {
        std::string id, name;
        double at{0};
    };
    // What a backup holds at one path: the complete file and an upload under way, each optional.
    struct Lugar {
        std::optional<std::string> completo, envio;
    };
    using Chave = std::pair<std::string, std::string>;  // folderId, path

    static nlohmann::json pastaParaJson(const PastaGuardada& pasta);
    static nlohmann::json fichaParaJson(const Ficha& ficha);
    static Ficha fichaDeJson(const nlohmann::json& f);
    void carregar();
    // Takes one change read from disk: a piece of the snapshot or a journal line.
    void aplicar(const nlohmann::json& mudanca);
    // Ends a change: the records it touched go to the journal. Called with the lock held.
    void mudou();
    void fichaMudou(const std::string& fileId) { fichasMudadas_.insert(fileId); }
    void pastaMudou(const std::string& folderId) { pastasMudadas_.insert(folderId); }
    // Writes a new snapshot whenever the journal has grown enough, a slice of records at a time
    // under the lock, so requests wait for a slice at most.
    void compactarEmSegundoPlano();

    const PastaGuardada& pastaExistente(const std::string& folderId) const;
    Ficha& fichaExistente(const std::string& fileId);
    std::int64_t partSizePara(std::int64_t size) const;
    static bool mesmoArquivo(const Ficha& guardada, const ArquivoARegistrar& arquivo);
    static std::int64_t contagemDePartes(const Ficha& ficha);
    static std::int64_t comprimentoDaParte(const Ficha& ficha, std::int64_t n);
    std::string novoToken(Alvo alvo);
    std::string enderecoDaParte(const Ficha& ficha, std::int64_t n);
    nlohmann::json conferirUm(const PedidoDeConferencia& pedido);
    void completar(Ficha& ficha, std::string checksum);
    // By value: callers pass ids held in the entries this erases.
    void apagarFicha(std::string fileId);
    std::vector<std::pair<const Chave*, const Ficha*>> completos(const std::string& folderId,
                                                                 const std::string& prefixo) const;
    Arquivo paraArquivo(const Ficha& ficha) const;

    const Configuracao configuracao_;
    const std::string base_;
    Diario diario_;
    Objetos objetos_;

    mutable std::mutex trava_;
    std::string instancia_;
    // Whether the disk holds instancia_ (it is written with the first change).
    bool instanciaGravada_{false};
    std::int64_t contador_{0};
    std::map<std::string, PastaGuardada> pastas_;
    std::map<std::string, Ficha> fichas_;
    std::map<Chave, Lugar> lugares_;
    std::map<std::string, Alvo> tokens_;
    std::map<std::string, std::vector<std::string>> tokensDaFicha_;
    mutable std::map<std::string, std::string> tokenDeDownload_;  // fileId -> token
    mutable std::map<std::string, std::string> downloadDoToken_;  // token -> fileId
    // With downloadsPorListagem: the "download" answer that handed out each token, and the GETs
    // each answer's tokens served.
    std::map<std::string, std::int64_t> listagemDoToken_;
    mutable std::map<std::int64_t, int> downloadsDaListagem_;

    // What the change under way touched, by id, and the objects it let go.
    std::set<std::string> fichasMudadas_;
    std::set<std::string> pastasMudadas_;
    std::vector<std::string> objetosSoltos_;

    std::condition_variable avisoDeCompactar_;
    bool compactar_{false};
    bool parar_{false};
    std::thread compactador_;
};

}  // namespace DriveLocal
