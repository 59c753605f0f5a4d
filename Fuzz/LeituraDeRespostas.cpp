// Feeds arbitrary bytes to the client's reading of service answers. The first byte picks the
// record, the second the HTTP status, the rest is the body. Reading may only fail with the
// errors its contract names; anything else escapes and ends the run as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "FeskCore/DriveAPI.h"

namespace {

using namespace FeskCore;
using Json = nlohmann::json;

void exigir(bool condicao) {
    if (!condicao) std::abort();
}

// What every successful read must also satisfy, beyond not crashing.
template <class R>
void conferirLido(const R&) {}

void conferirLido(const DriveAPI::Refazer& refazer) {
    exigir(refazer.caso == DriveAPI::Refazer::Caso::partes || refazer.partes.empty());
}

void conferirLido(const DriveAPI::Conferencia& conferencia) {
    if (conferencia.redo) conferirLido(*conferencia.redo);
}

void conferirLido(const DriveAPI::RespostaDaConferencia& resposta) {
    for (const auto& resultado : resposta.results)
        conferirLido(resultado);
}

// The index is cached on disk through para_json: what was read must come back the same.
void conferirLido(const DriveAPI::Indice& indice) {
    DriveAPI::Indice relido;
    de_json(para_json(indice), relido);
    exigir(relido == indice);
}

void conferirLido(const DriveAPI::Indice::Pasta& pasta) {
    DriveAPI::Indice::Pasta relida;
    de_json(para_json(pasta), relida);
    exigir(relida == pasta);
}

void conferirLido(const DriveAPI::Indice::Sub& sub) {
    DriveAPI::Indice::Sub relido;
    de_json(para_json(sub), relido);
    exigir(relido == sub);
}

// Backups are kept in hashed sets: the hash must take any value read.
void conferirLido(const DriveAPI::Backup& backup) {
    static_cast<void>(std::hash<DriveAPI::Backup>{}(backup));
}

void conferirLido(const DriveAPI::RespostaDosBackups& resposta) {
    for (const auto& backup : resposta.backups)
        conferirLido(backup);
}

// The error text the service put in its answer, when the body is its error record and has one.
std::optional<std::string> textoDoServico(const Sessao::Resposta& resposta) {
    try {
        MensagemDeErro mensagem;
        de_json(Json::parse(resposta.corpo), mensagem);
        return mensagem.error;
    } catch (const Json::exception&) {
    } catch (const DriveAPI::LeituraInvalida&) {
    }
    return std::nullopt;
}

// The text read the way the client reads it; nullopt when refused.
template <class R>
std::optional<R> lidoAosPoucos(const std::string& texto) {
    try {
        R valor{};
        de_texto(texto, valor);
        return valor;
    } catch (const Json::exception&) {
    } catch (const DriveAPI::LeituraInvalida&) {
    }
    return std::nullopt;
}

template <class R>
void ler(const Sessao::Resposta& resposta) {
    // The whole answer, as the client reads it: only ErroDrive may come out.
    try {
        conferirLido(DriveAPI::lerResposta<R>(resposta));
        exigir(resposta.status >= 200 && resposta.status <= 299);
    } catch (const ErroDrive& erro) {
        exigir(erro.status == resposta.status);
        // The service's own text is passed on as sent, even when empty; ours never is empty.
        const bool sucesso = resposta.status >= 200 && resposta.status <= 299;
        const auto texto = sucesso ? std::nullopt : textoDoServico(resposta);
        exigir(texto ? erro.mensagem == *texto : !erro.mensagem.empty());
    }

    // The record reader alone: only LeituraInvalida may come out of a parsed body.
    Json json;
    try {
        json = Json::parse(resposta.corpo);
    } catch (const Json::exception&) {
        // Documented for parse: a syntax error, or a number out of the range of a double.
        if constexpr (respostaDosDados<R>) exigir(!lidoAosPoucos<R>(resposta.corpo));
        return;
    }
    std::optional<R> lido;
    try {
        R valor{};
        de_json(json, valor);
        conferirLido(valor);
        lido = std::move(valor);
    } catch (const DriveAPI::LeituraInvalida&) {
    }
    // The long lists are read element by element: the outcome must be the whole tree's.
    if constexpr (respostaDosDados<R>) exigir(lidoAosPoucos<R>(resposta.corpo) == lido);
}

using Leitor = void (*)(const Sessao::Resposta&);

constexpr Leitor leitores[] = {
    ler<MensagemDeErro>,
    ler<DriveAPI::Conta>,
    ler<DriveAPI::Pasta>,
    ler<DriveAPI::ParteFeita>,
    ler<DriveAPI::EnderecoDaParte>,
    ler<DriveAPI::Registro>,
    ler<DriveAPI::Destino>,
    ler<DriveAPI::Refazer>,
    ler<DriveAPI::Conferencia>,
    ler<DriveAPI::Indice>,
    ler<DriveAPI::Indice::Pasta>,
    ler<DriveAPI::Indice::Sub>,
    ler<DriveAPI::Backup>,
    ler<DriveAPI::Guardado>,
    ler<DriveAPI::ArquivoGuardado>,
    ler<DriveAPI::RespostaDoIndice>,
    ler<DriveAPI::RespostaDoRegistro>,
    ler<DriveAPI::RespostaDasPartes>,
    ler<DriveAPI::RespostaDaConferencia>,
    ler<DriveAPI::RespostaVazia>,
    ler<DriveAPI::RespostaDoInventario>,
    ler<DriveAPI::RespostaDoDescarte>,
    ler<DriveAPI::RespostaDoEspaco>,
    ler<DriveAPI::RespostaDosBackups>,
    ler<DriveAPI::PaginaParaBaixar::Folder>,
    ler<DriveAPI::PaginaParaBaixar>,
};

// Mostly 200; the others take the error path, which reads the body as the service's message.
constexpr long estados[] = {200, 200, 200, 200, 201, 204, 299, 400,
                            401, 403, 404, 500, 503, 199, 300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho < 2) return 0;
    const Leitor leitor = leitores[dados[0] % std::size(leitores)];
    Sessao::Resposta resposta;
    resposta.status = estados[dados[1] % std::size(estados)];
    resposta.corpo.assign(reinterpret_cast<const char*>(dados + 2), tamanho - 2);
    leitor(resposta);
    return 0;
}
