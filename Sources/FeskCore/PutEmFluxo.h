#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FeskCore/Base/Sessao.h"
#include "FeskCore/TrechoDeArquivo.h"

namespace FeskCore {

// One HTTP PUT whose body streams from a slice of a local file while its MD5 is computed. No
// retrying, judging or counting here: progress goes out through the callback. One object per
// attempt.
class PutEmFluxo final : private CorpoEmFluxo {
public:
    struct Resposta {
        long status = 0;
        // The "ETag" header without its double quotes, in lower case.
        std::optional<std::string> etag;
        // The MD5 of the body as sent, when it was sent to its end.
        std::optional<std::string> md5;

        bool operator==(const Resposta&) const = default;
    };

    using Progresso = Sessao::Progresso;

    PutEmFluxo(std::filesystem::path url, std::int64_t inicio, std::int64_t tamanho,
               Progresso progresso);

    // Opens the slice the body's first pass reads, before any request exists: throws
    // ArquivoIlegivel when the file cannot be opened, so nothing is sent for it.
    void abrir();

    // `pedido` arrives with its address, headers and time-out; the body and its length are ours.
    // Throws Cancelado when the current task is cancelled, the stream's error when the file could
    // not be read (an ErroDrive when it shrank), FalhaDeTransporte when no answer came.
    Resposta enviar(Sessao::Pedido pedido, Sessao& sessao);

    static std::optional<std::string> normalizarEtag(std::optional<std::string> cabecalho);

private:
    void recomecar() override;
    std::size_t ler(std::span<char> destino) override;

    const std::filesystem::path url_;
    const std::int64_t inicio_;
    const std::int64_t tamanho_;
    const Progresso progresso_;

    std::mutex trava_;
    std::shared_ptr<TrechoDeArquivo> trecho_;
    // Opened by abrir(), for the first pass over the body.
    std::shared_ptr<TrechoDeArquivo> aberto_;
};

}  // namespace FeskCore
