#include "FeskCore/DriveAPI.h"

#include <utility>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Tratamento.h"

namespace FeskCore {
namespace {

std::string textoDoErro(const Sessao::Resposta& resposta) {
    try {
        MensagemDeErro mensagem;
        de_json(nlohmann::json::parse(resposta.corpo), mensagem);
        if (mensagem.error) return *mensagem.error;
    } catch (const nlohmann::json::exception&) {
    } catch (const DriveAPI::LeituraInvalida&) {
    }
    if (resposta.status == 401) return "Chave do fesk.drive inválida ou revogada";
    return "O fesk.drive respondeu com erro " + std::to_string(resposta.status);
}

}  // namespace

std::shared_ptr<Sessao> DriveAPI::sessaoSemCache() {
    // Deliberately never destroyed: requests may still run on other threads at exit.
    static const auto* sessao = new std::shared_ptr<Sessao>(std::make_shared<Sessao>());
    return *sessao;
}

Sessao::Resposta DriveAPI::receber(const Sessao::Pedido& pedido) const {
    try {
        return sessao_->enviar(pedido);
    } catch (const FalhaDeTransporte& falha) {
        // The HTTP client's words are English and technical: the log keeps them.
        throw ErroDrive("Sem conexão com o fesk.drive", 0, falha.what());
    } catch (const RespostaRecusada& recusa) {
        // An endless answer, or a redirect away from the server the key belongs to: telling the
        // user that the key is bad would send them after the wrong fault.
        respostaInesperada(recusa.status());
    }
}

void DriveAPI::lerResposta(const Sessao::Resposta& resposta, const Leitor& ler) {
    if (resposta.status < 200 || resposta.status > 299) throw erroDaResposta(resposta);
    try {
        ler(resposta.corpo);
    } catch (const nlohmann::json::exception&) {
        respostaInesperada(resposta.status);
    } catch (const LeituraInvalida&) {
        respostaInesperada(resposta.status);
    }
}

void DriveAPI::postLendo(const nlohmann::json& corpo, bool dosDados, const Leitor& ler) const {
    Sessao::Pedido pedido = pedidoDaOperacao(corpo);
    pedido.respostaDosDados = dosDados;
    for (int tentativa = 0;; ++tentativa) {
        try {
            return lerResposta(receber(pedido), ler);
        } catch (const ErroDrive& erro) {
            if (Tratamento::classificar(erro.status, Tratamento::Tipo::operacao) !=
                    Tratamento::Classe::repetir ||
                tentativa == 3) {
                throw;
            }
        }
        Tarefa::dormir(2.0 * (tentativa + 1));
    }
}

ErroDrive DriveAPI::erroDaResposta(const Sessao::Resposta& resposta) {
    return ErroDrive(textoDoErro(resposta), resposta.status);
}

Sessao::Pedido DriveAPI::pedidoDaOperacao(const nlohmann::json& corpo) const {
    std::string texto;
    try {
        texto = corpo.dump();
    } catch (const nlohmann::json::exception&) {
        // A text that is not UTF-8 (a file name may hold any bytes) has no JSON form: refused
        // here as the service would refuse it, in words the user can read.
        throw ErroDrive(textoNaoUtf8, 400);
    }
    return Sessao::Pedido{
        .url = servidor_.anexando("api/qv/drive"),
        .metodo = "POST",
        .cabecalhos = {{"Authorization", "Bearer " + chave_}, {"Content-Type", "application/json"}},
        .corpo = std::move(texto),
        .tempoLimite = 120,
        .soNaOrigem = true,
    };
}

void DriveAPI::respostaInesperada(long status) {
    throw ErroDrive("Resposta inesperada do fesk.drive", status);
}

DriveAPI::Conta DriveAPI::conta() const {
    return pedir<Conta>(Sessao::Pedido{
        .url = servidor_.anexando("api/qv/me"),
        .metodo = "GET",
        .cabecalhos = {{"Authorization", "Bearer " + chave_}},
        .corpo = {},
        .tempoLimite = 30,
        .soNaOrigem = true,
    });
}

}  // namespace FeskCore
