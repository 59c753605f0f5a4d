#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace FeskCore {

// Progress of one upload or restore job. Written by the engine from many threads, sampled by the
// model through foto(); every operation runs start to end under the record's own lock.
class Andamento {
public:
    struct Arquivo {
        std::string id;
        std::string nome;
        std::int64_t tamanho = 0;
        // Bytes moved so far, attempts in flight included; lowered when an attempt is dropped.
        std::int64_t feito = 0;
        // Set only on the copy kept as the last file finished after a positive check.
        bool conferido = false;

        bool operator==(const Arquivo&) const = default;
    };

    struct Foto {
        std::int64_t feito = 0;
        std::int64_t rede = 0;
        std::int64_t arquivosProntos = 0;
        // Active files in the order their work started, then the last file finished.
        std::vector<Arquivo> arquivos;
        std::optional<std::string> fase;

        bool operator==(const Foto&) const = default;
    };

    // A file under way, from abrirArquivo: ends it as not confirmed when it goes out of scope
    // before terminar, so no exit path leaves it active.
    class ArquivoAberto {
    public:
        ArquivoAberto(Andamento& andamento, std::string id);
        ~ArquivoAberto();
        ArquivoAberto(const ArquivoAberto&) = delete;
        ArquivoAberto& operator=(const ArquivoAberto&) = delete;

        void terminar(bool conferido);

    private:
        Andamento& andamento_;
        const std::string id_;
        bool terminado_ = false;
    };

    // One transfer attempt, from abrirTentativa: drops its bytes when it goes out of scope
    // before concluir.
    class TentativaAberta {
    public:
        TentativaAberta(Andamento& andamento, std::string chave, std::string arquivo);
        ~TentativaAberta();
        TentativaAberta(const TentativaAberta&) = delete;
        TentativaAberta& operator=(const TentativaAberta&) = delete;

        void transferindo(std::int64_t enviados, std::int64_t delta);
        void concluir(std::int64_t bytes);

    private:
        Andamento& andamento_;
        const std::string chave_;
        const std::string arquivo_;
        bool concluida_ = false;
    };

    Andamento() = default;
    Andamento(const Andamento&) = delete;
    Andamento& operator=(const Andamento&) = delete;

    void definirFase(std::optional<std::string> fase);

    // Bytes finished without a transfer: held by the service already, or parts kept on resume.
    void pular(std::int64_t bytes, bool arquivoInteiro);

    void comecarArquivo(const std::string& id, const std::string& nome, std::int64_t tamanho);
    void terminarArquivo(const std::string& id, bool conferido);
    // comecarArquivo, ended by the returned guard.
    [[nodiscard]] ArquivoAberto abrirArquivo(const std::string& id, const std::string& nome,
                                             std::int64_t tamanho);

    // One progress report of the transfer `chave` of file `arquivo`: `enviados` is the attempt's
    // running total, `delta` the bytes since its previous report.
    void transferindo(const std::string& chave, const std::string& arquivo, std::int64_t enviados,
                      std::int64_t delta);
    void concluir(const std::string& chave, std::int64_t bytes);
    void largar(const std::string& chave, const std::string& arquivo);
    // The attempt `chave` of file `arquivo`, its bytes dropped by the returned guard unless it
    // concludes.
    [[nodiscard]] TentativaAberta abrirTentativa(const std::string& chave,
                                                 const std::string& arquivo);
    // Takes back bytes counted as finished when the service's check rejected them.
    void desfazer(std::int64_t bytes, const std::string& arquivo);

    Foto foto() const;

private:
    mutable std::mutex trava_;
    std::int64_t prontos_ = 0;
    std::int64_t rede_ = 0;
    std::unordered_map<std::string, std::int64_t> emCurso_;
    std::int64_t arquivosProntos_ = 0;
    std::unordered_map<std::string, Arquivo> ativos_;
    std::vector<std::string> ordem_;
    std::optional<Arquivo> ultimo_;
    std::optional<std::string> fase_;
};

}  // namespace FeskCore

template <>
struct std::hash<FeskCore::Andamento::Arquivo> {
    std::size_t operator()(const FeskCore::Andamento::Arquivo& arquivo) const noexcept;
};
