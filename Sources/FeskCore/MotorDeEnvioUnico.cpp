#include <algorithm>
#include <exception>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/PutEmFluxo.h"
#include "FeskCore/Tratamento.h"
#include "FeskCore/Vagas.h"

namespace FeskCore {

std::optional<std::string> MotorDeEnvio::put(std::string endereco,
                                             std::map<std::string, std::string> cabecalhos,
                                             const std::filesystem::path& url, std::int64_t inicio,
                                             std::int64_t tamanho, const std::string& chave,
                                             const std::string& arquivo, Andamento& andamento,
                                             const std::function<DriveAPI::Destino()>& renovar) {
    Vagas& vagas = Vagas::compartilhadas();
    for (int tentativa = 0;; ++tentativa) {
        Tarefa::verificar();
        const auto destino = Url::ler(endereco);
        if (!destino) return std::nullopt;
        // The try's error, kept for when it ends the job.
        std::exception_ptr erro;
        Tratamento::Classe classe;
        {
            auto tentativaAberta = andamento.abrirTentativa(chave, arquivo);
            PutEmFluxo fluxo(url, inicio, tamanho,
                             [&tentativaAberta](std::int64_t total, std::int64_t delta) {
                                 tentativaAberta.transferindo(total, delta);
                             });
            // A file that is gone or may not be read is no transfer failure: its error goes up at
            // once, before any request or slot.
            fluxo.abrir();
            Sessao::Pedido pedido{.url = *destino, .metodo = "PUT", .tempoLimite = 60};
            for (const auto& [nome, valor] : cabecalhos)
                pedido.cabecalhos.emplace_back(nome, valor);
            // Frees the slot of a try that threw; a cancelled try does not count against the
            // limit.
            const auto largarTentativa = [&](Tratamento::Tipo tipo) {
                if (Tarefa::cancelada()) tipo = Tratamento::Tipo::cancelado;
                const bool cancelada = tipo == Tratamento::Tipo::cancelado;
                vagas.sair(0, !cancelada);
                erro = cancelada ? std::make_exception_ptr(Cancelado()) : std::current_exception();
                return Tratamento::classificar(0, tipo);
            };
            vagas.entrar();
            try {
                const PutEmFluxo::Resposta resposta = fluxo.enviar(std::move(pedido), *sessao);
                const bool aceita = resposta.status >= 200 && resposta.status <= 299 &&
                                    resposta.etag && resposta.md5 &&
                                    *resposta.etag == *resposta.md5;
                vagas.sair(aceita ? tamanho : 0, !aceita);
                if (aceita) {
                    tentativaAberta.concluir(tamanho);
                    return resposta.md5;
                }
                classe = Tratamento::classificar(resposta.status, Tratamento::Tipo::endereco);
            } catch (const Cancelado&) {
                classe = largarTentativa(Tratamento::Tipo::cancelado);
            } catch (const ErroDrive&) {
                // The stream's own error: the file changed length under it.
                classe = largarTentativa(Tratamento::Tipo::arquivoMudou);
            } catch (const FalhaDeTransporte&) {
                // No answer: time-out, lost or refused connection.
                classe = largarTentativa(Tratamento::Tipo::endereco);
            } catch (...) {
                classe = largarTentativa(Tratamento::Tipo::local);
            }
        }
        if (classe == Tratamento::Classe::encerrar) std::rethrow_exception(erro);
        if (classe == Tratamento::Classe::desistirDoArquivo) return std::nullopt;

        Tarefa::dormir(std::min(2.0 * (1 << tentativa), 60.0));
        if (classe == Tratamento::Classe::renovarEndereco) {
            DriveAPI::Destino novo = renovar();
            endereco = std::move(novo.url);
            cabecalhos = novo.headers.value_or(std::map<std::string, std::string>{});
        }
        if (tentativa == tentativas - 1) return std::nullopt;
    }
}

MotorDeEnvio::Desfecho MotorDeEnvio::unico(const DriveAPI::Registro& registro,
                                           const ArquivoLocal& arquivo, Andamento& andamento) {
    std::optional<DriveAPI::Destino> destino;
    if (registro.url) destino = DriveAPI::Destino{*registro.url, registro.headers};
    const auto renovar = [this, &registro] { return api.destinoUnico(registro.id); };
    Tarefa::verificar();
    if (!destino) destino = renovar();
    for (int reprovadas = 0;;) {
        const auto md5 = put(
            destino->url, destino->headers.value_or(std::map<std::string, std::string>{}),
            arquivo.url, 0, arquivo.tamanho, registro.id + "#0", registro.id, andamento, renovar);
        if (!md5) return Desfecho::desistiu;
        const DriveAPI::Conferencia conferencia =
            conferidor.conferir({.id = registro.id, .md5 = md5, .partes = std::nullopt});
        if (conferencia.ok) return Desfecho::confirmado;
        andamento.desfazer(arquivo.tamanho, registro.id);
        if (conferencia.redo && conferencia.redo->caso == DriveAPI::Refazer::Caso::recomecar) {
            return Desfecho::registrarDeNovo;
        }
        if (++reprovadas == conferenciasDoUnico) return Desfecho::desistiu;
        Tarefa::verificar();
        // An address is never reused after a failed check.
        destino = renovar();
    }
}

}  // namespace FeskCore
