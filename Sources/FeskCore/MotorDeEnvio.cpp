#include "FeskCore/MotorDeEnvio.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "FeskCore/Base/EmParalelo.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Miniatura.h"
#include "FeskCore/TrechoDeArquivo.h"

namespace FeskCore {

MotorDeEnvio::MotorDeEnvio(DriveAPI api, std::shared_ptr<FilaDeMiniaturas> miniaturas)
    : api(std::move(api)),
      apiDasMiniaturas(std::make_shared<const DriveAPI>(this->api)),
      sessao(std::make_shared<Sessao>(Sessao::Configuracao{.conexoesPorHost = conexoesPorHost})),
      conferidor(this->api, arquivosJuntos),
      miniaturas(miniaturas ? std::move(miniaturas) : std::make_shared<FilaDeMiniaturas>()) {}

MotorDeEnvio::Resultado MotorDeEnvio::enviar(const std::string& pasta,
                                             const ListaDeArquivos& arquivos, Andamento& andamento,
                                             const std::set<std::string>& forcar,
                                             const Confirmado& confirmado, const Confirmado& talvez,
                                             const Abandonado& abandonado) {
    Resultado resultado{.arquivos = static_cast<std::int64_t>(arquivos.size())};
    for (std::size_t inicio = 0; inicio < arquivos.size();) {
        Tarefa::verificar();
        const std::size_t fim = std::min(inicio + arquivosPorRegistro, arquivos.size());
        // Only the batch's files become records of their own.
        std::vector<ArquivoLocal> lote;
        lote.reserve(fim - inicio);
        for (; inicio < fim; ++inicio)
            lote.push_back(arquivos[inicio]);
        andamento.definirFase(std::nullopt);
        const auto registros = api.registrar(pasta, lote, forcar);

        // Answers may come back in another Unicode form than the local paths were sent in.
        std::unordered_map<std::string, const ArquivoLocal*> porCaminho;
        for (const auto& arquivo : lote)
            porCaminho.try_emplace(Unicode::nfc(arquivo.caminho), &arquivo);
        std::vector<std::pair<DriveAPI::Registro, ArquivoLocal>> trabalho;
        for (const auto& registro : registros) {
            const auto achado = porCaminho.find(Unicode::nfc(registro.path));
            if (achado == porCaminho.end()) continue;
            const ArquivoLocal& arquivo = *achado->second;
            if (registro.state == "done") {
                andamento.pular(arquivo.tamanho, true);
            } else {
                trabalho.emplace_back(registro, arquivo);
            }
        }

        struct Desistencia {
            std::string caminho;
            bool ilegivel;
        };
        using Trabalho = std::pair<DriveAPI::Registro, ArquivoLocal>;
        // Each file's slots are written by its own upload only, and read once every upload has
        // been joined: the id of its latest registration, and whether it ended.
        std::vector<std::string> ids;
        ids.reserve(trabalho.size());
        for (const auto& par : trabalho)
            ids.push_back(par.first.id);
        std::vector<char> terminados(trabalho.size(), 0);
        const auto corpo = [&](const Trabalho& par) -> std::optional<Desistencia> {
            const auto& [registro, arquivo] = par;
            const auto i = static_cast<std::size_t>(&par - trabalho.data());
            bool ilegivel = false;
            try {
                if (enviarArquivo(registro, arquivo, pasta, andamento, 0, &ids[i])) {
                    terminados[i] = 1;
                    // The id of the batch's answer, also after a new registration. A file that
                    // gets no thumbnail queues nothing, and jobs waiting for their turn keep only
                    // the id and the path's bytes of their own.
                    if (Miniatura::cabe(arquivo.url))
                        miniaturas->por([api = apiDasMiniaturas, sessao = sessao, id = registro.id,
                                         url = arquivo.url.native()] {
                            enviarMiniatura(*api, *sessao, id, url);
                        });
                    return std::nullopt;
                }
            } catch (const ArquivoIlegivel&) {
                // Its batch goes on: the other files may well be readable.
                ilegivel = true;
            } catch (const ConferenciaInterrompida&) {
                if (talvez) talvez(arquivo.caminho);
                throw;
            }
            api.marcarFalha({registro.id});
            // A report cut short by the cancellation may not have reached the service.
            if (!Tarefa::cancelada()) terminados[i] = 1;
            return Desistencia{arquivo.caminho, ilegivel};
        };
        std::vector<std::optional<Desistencia>> desistencias;
        try {
            desistencias =
                emParalelo(trabalho, arquivosJuntos, corpo, SemGancho{},
                           [&](const Trabalho& par, const std::optional<Desistencia>& desistiu) {
                               if (!desistiu && confirmado) confirmado(par.second.caminho);
                           });
        } catch (...) {
            for (std::size_t i = 0; i < trabalho.size() && abandonado; ++i) {
                if (!terminados[i]) abandonado(trabalho[i].second.caminho, ids[i]);
            }
            throw;
        }
        for (const auto& desistencia : desistencias) {
            if (!desistencia) continue;
            (desistencia->ilegivel ? resultado.ilegiveis : resultado.falhas)
                .push_back(desistencia->caminho);
        }
    }
    miniaturas->esperar(esperaPelasMiniaturas);
    return resultado;
}

bool MotorDeEnvio::enviarArquivo(const DriveAPI::Registro& registro, const ArquivoLocal& arquivo,
                                 const std::string& pasta, Andamento& andamento, int recomecos,
                                 std::string* id) {
    auto aberto =
        andamento.abrirArquivo(registro.id, arquivo.url.filename().string(), arquivo.tamanho);
    const bool emPartesComTamanho =
        registro.state == "multipart" && registro.partSize && *registro.partSize > 0;
    const Desfecho desfecho = emPartesComTamanho
                                  ? emPartes(registro, arquivo, *registro.partSize, andamento)
                                  : unico(registro, arquivo, andamento);
    if (desfecho != Desfecho::registrarDeNovo) {
        const bool confirmado = desfecho == Desfecho::confirmado;
        aberto.terminar(confirmado);
        return confirmado;
    }
    if (recomecos >= maximoDeRecomecos) {
        aberto.terminar(false);
        return false;
    }
    const auto novos = api.registrar(pasta, {arquivo}, {});
    aberto.terminar(false);
    if (novos.empty()) return false;
    const DriveAPI::Registro& novo = novos.front();
    if (id) *id = novo.id;
    if (novo.state == "done") {
        andamento.pular(arquivo.tamanho, true);
        return true;
    }
    return enviarArquivo(novo, arquivo, pasta, andamento, recomecos + 1, id);
}

}  // namespace FeskCore
