#include "FeskCore/PutEmFluxo.h"

#include <string>
#include <utility>

#include "FeskCore/Base/Texto.h"

namespace FeskCore {

PutEmFluxo::PutEmFluxo(std::filesystem::path url, std::int64_t inicio, std::int64_t tamanho,
                       Progresso progresso)
    : url_(std::move(url)), inicio_(inicio), tamanho_(tamanho), progresso_(std::move(progresso)) {}

PutEmFluxo::Resposta PutEmFluxo::enviar(Sessao::Pedido pedido, Sessao& sessao) {
    pedido.metodo = "PUT";
    const Sessao::Resposta resposta = sessao.enviar(pedido, *this, tamanho_, progresso_);
    std::shared_ptr<TrechoDeArquivo> ultimo;
    {
        std::lock_guard lock(trava_);
        ultimo = trecho_;
    }
    return Resposta{
        .status = resposta.status,
        .etag = normalizarEtag(resposta.cabecalho("ETag")),
        .md5 = ultimo ? ultimo->pronto() : std::nullopt,
    };
}

std::optional<std::string> PutEmFluxo::normalizarEtag(std::optional<std::string> cabecalho) {
    if (!cabecalho) return std::nullopt;
    std::string etag = Texto::minusculasAscii(*cabecalho);
    std::erase(etag, '"');
    return etag;
}

void PutEmFluxo::abrir() {
    auto trecho = std::make_shared<TrechoDeArquivo>(url_, inicio_, tamanho_);
    trecho->abrir();
    if (trecho->estado() == TrechoDeArquivo::Estado::erro) std::rethrow_exception(trecho->erro());
    std::lock_guard lock(trava_);
    aberto_ = std::move(trecho);
}

void PutEmFluxo::recomecar() {
    std::shared_ptr<TrechoDeArquivo> novo;
    {
        std::lock_guard lock(trava_);
        novo = std::exchange(aberto_, nullptr);
    }
    // Every later pass over the body starts from the slice's first byte with a fresh digest.
    if (!novo) {
        novo = std::make_shared<TrechoDeArquivo>(url_, inicio_, tamanho_);
        novo->abrir();
    }
    std::lock_guard lock(trava_);
    trecho_ = std::move(novo);
}

std::size_t PutEmFluxo::ler(std::span<char> destino) {
    // Only the transfer's own thread reads; the lock guards the handover to enviar().
    TrechoDeArquivo* trecho;
    {
        std::lock_guard lock(trava_);
        trecho = trecho_.get();
    }
    const std::int64_t lidos = trecho->ler(reinterpret_cast<std::uint8_t*>(destino.data()),
                                           static_cast<std::int64_t>(destino.size()));
    if (lidos < 0) std::rethrow_exception(trecho->erro());
    return static_cast<std::size_t>(lidos);
}

}  // namespace FeskCore
