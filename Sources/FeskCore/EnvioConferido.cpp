#include "FeskCore/EnvioConferido.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Conferencia.h"
#include "FeskCore/Formato.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/Relogio.h"

namespace FeskCore {

namespace {

template <typename Funcao, typename Valor>
void avisar(const Funcao& funcao, Valor&& valor) {
    if (funcao) funcao(std::forward<Valor>(valor));
}

std::int64_t somaDosTamanhos(const std::vector<ArquivoLocal>& arquivos) {
    std::int64_t soma = 0;
    for (const auto& arquivo : arquivos)
        soma += arquivo.tamanho;
    return soma;
}

std::vector<std::string> caminhosDe(const std::vector<ArquivoLocal>& arquivos) {
    std::vector<std::string> caminhos;
    caminhos.reserve(arquivos.size());
    for (const auto& arquivo : arquivos)
        caminhos.push_back(arquivo.caminho);
    return caminhos;
}

// Ascending by code point of the form C (UTF-8 byte order is code point order); texts that are
// canonically equivalent come out once, in form C.
std::vector<std::string> ordenados(std::vector<std::string> textos) {
    for (auto& texto : textos)
        texto = Unicode::nfc(std::move(texto));
    std::sort(textos.begin(), textos.end());
    textos.erase(std::unique(textos.begin(), textos.end()), textos.end());
    return textos;
}

// A path of the list as its scan gave it: without the prefix every listed path carries.
std::string semPrefixo(const std::string& caminho, const std::string& prefixo) {
    if (prefixo.empty() || !caminho.starts_with(prefixo)) return caminho;
    std::string_view resto(caminho);
    resto.remove_prefix(prefixo.size());
    if (resto.starts_with('/')) resto.remove_prefix(1);
    return std::string(resto);
}

}  // namespace

EnvioConferido::EnvioConferido(DriveAPI api, std::string pasta, std::string prefixo, bool releitura,
                               std::stop_token encerramento)
    : api(std::move(api)),
      pasta(std::move(pasta)),
      prefixo(std::move(prefixo)),
      releitura(releitura),
      encerramento(std::move(encerramento)) {}

EnvioConferido::Separados EnvioConferido::separar(std::vector<ArquivoLocal> lista,
                                                  const std::string& prefixo) {
    Separados separados;
    std::erase_if(lista, [&](const ArquivoLocal& arquivo) {
        if (DriveAPI::aceitaCaminho(arquivo.caminho)) return false;
        separados.recusados.push_back(semPrefixo(arquivo.caminho, prefixo));
        return true;
    });
    separados.aceitos = std::move(lista);
    separados.recusados = ordenados(std::move(separados.recusados));
    return separados;
}

EnvioConferido::Fim EnvioConferido::executar(const std::vector<ArquivoLocal>& lista,
                                             const Varredura::Exame& exame, Andamento& andamento,
                                             const Retornos& retornos) const {
    // One engine for every upload of the run: its session and verifier serve them all.
    MotorDeEnvio motor(api, encerramento);
    // Files an upload could not open: never sent again in this run.
    std::set<std::string> naoAbertos;
    const auto enviar = [&](const std::vector<ArquivoLocal>& arquivos,
                            const std::set<std::string>& forcar) {
        auto resultado =
            motor.enviar(pasta, arquivos, andamento, forcar, retornos.confirmado, retornos.talvez);
        naoAbertos.insert(resultado.ilegiveis.begin(), resultado.ilegiveis.end());
        return resultado;
    };
    const auto abertos = [&](const std::vector<ArquivoLocal>& arquivos) {
        std::vector<ArquivoLocal> saida;
        std::copy_if(
            arquivos.begin(), arquivos.end(), std::back_inserter(saida),
            [&](const ArquivoLocal& arquivo) { return !naoAbertos.contains(arquivo.caminho); });
        return saida;
    };
    Separados inicio = separar(lista, prefixo);
    std::vector<ArquivoLocal> arquivos = std::move(inicio.aceitos);
    std::vector<std::string> recusados = std::move(inicio.recusados);
    enviar(arquivos, {});

    std::vector<std::string> ilegiveis = exame.ilegiveis;
    std::map<std::string, int> pulados = exame.pulados;
    const auto veredito = [&](std::vector<std::string> problemas) {
        // A file that could not be opened is unreadable while the list still holds it; one that
        // left a re-scanned source's list is simply no longer part of it.
        std::vector<std::string> todos = ilegiveis;
        for (const auto& arquivo : arquivos) {
            if (naoAbertos.contains(arquivo.caminho))
                todos.push_back(semPrefixo(arquivo.caminho, prefixo));
        }
        return Fim{.problemas = ordenados(std::move(problemas)),
                   .ilegiveis = ordenados(std::move(todos)),
                   .recusados = recusados,
                   .pulados = pulados,
                   .arquivos = static_cast<std::int64_t>(arquivos.size())};
    };

    // The inventory decides: what the uploads gave up on but the service holds is not a problem.
    for (int reenvios = 1;; ++reenvios) {
        Tarefa::verificar();
        if (retornos.examinar) {
            Varredura::Exame novo = retornos.examinar();
            Separados separados = separar(
                retornos.caminhos ? retornos.caminhos(novo.arquivos) : std::move(novo.arquivos),
                prefixo);
            arquivos = std::move(separados.aceitos);
            recusados = std::move(separados.recusados);
            ilegiveis = std::move(novo.ilegiveis);
            pulados = std::move(novo.pulados);
        }
        const auto faltam =
            Conferencia::faltando(abertos(arquivos), api.inventario(pasta, prefixo));
        if (faltam.empty()) break;
        avisar(retornos.reenvio, somaDosTamanhos(faltam));
        const auto reenviados = enviar(faltam, {});
        if (reenvios == reenviosMaximos) {
            auto problemas = caminhosDe(abertos(faltam));
            problemas.insert(problemas.end(), reenviados.falhas.begin(), reenviados.falhas.end());
            return veredito(std::move(problemas));
        }
    }
    if (!releitura) return veredito({});

    const auto limpar = [&] {
        avisar(retornos.fase, std::nullopt);
        avisar(retornos.conferencia, std::nullopt);
    };
    std::vector<std::string> problemas;
    try {
        avisar(retornos.fase, std::string(textoDaReleitura));
        avisar(retornos.conferencia, 0.0);
        const auto lidos = abertos(arquivos);
        const auto total = static_cast<std::int64_t>(lidos.size());
        const std::int64_t bytesTotais = std::max<std::int64_t>(somaDosTamanhos(lidos), 1);
        Relogio relogio;
        const auto ruins = Conferencia::reler(
            lidos, api.inventario(pasta, prefixo), leiturasJuntas,
            [&](std::int64_t feitos, std::int64_t bytes) {
                // The clock is asked every time; the last file is always reported.
                if (!relogio.passou(intervaloDoProgresso) && feitos != total) return;
                const double fracao = static_cast<double>(bytes) / static_cast<double>(bytesTotais);
                avisar(retornos.conferencia, fracao);
                avisar(retornos.fase, textoDoProgresso(feitos, total, fracao));
            });
        if (!ruins.empty()) {
            // Reads cut short by a cancellation come back bad: they are not re-sent.
            Tarefa::verificar();
            avisar(retornos.reenvio, somaDosTamanhos(ruins));
            const auto caminhosRuins = caminhosDe(ruins);
            enviar(ruins, std::set<std::string>(caminhosRuins.begin(), caminhosRuins.end()));
            problemas = caminhosDe(
                Conferencia::reler(abertos(ruins), api.inventario(pasta, prefixo), leiturasJuntas));
        }
    } catch (...) {
        limpar();
        throw;
    }
    limpar();
    return veredito(std::move(problemas));
}

std::string EnvioConferido::textoDoProgresso(std::int64_t feitos, std::int64_t total,
                                             double fracao) {
    return "Conferindo " + Formato::numero(feitos) + " de " + Formato::numero(total) +
           " arquivos, " + std::to_string(static_cast<std::int64_t>(fracao * 100)) + "%";
}

}  // namespace FeskCore
