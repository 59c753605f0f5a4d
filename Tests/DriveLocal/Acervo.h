#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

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
// takes the one lock. Metadata goes to estado.json through a writer thread that coalesces changes,
// so a burst of uploads costs one rewrite, not one per request; the destructor writes what is
// pending.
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

    void carregar();
    nlohmann::json serializar() const;
    void mudou();
    void gravarEmSegundoPlano();

    const PastaGuardada& pastaExistente(const std::string& folderId) const;
    Ficha& fichaExistente(const std::string& fileId);
    std::int64_t partSizePara(std::int64_t size) const;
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
    const std::filesystem::path arquivoDeEstado_;
    Objetos objetos_;

    mutable std::mutex trava_;
    std::string instancia_;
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

    std::condition_variable avisoDeMudanca_;
    bool pendente_{false};
    bool parar_{false};
    std::thread gravador_;
};

}  // namespace DriveLocal
