#include "FeskCore/EnvioConferido.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Conferencia.h"
#include "FeskCore/Formato.h"
#include "FeskCore/GuardadosDaLista.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/Relogio.h"

namespace FeskCore {

namespace {

template <typename Funcao, typename Valor>
void avisar(const Funcao& funcao, Valor&& valor) {
    if (funcao) funcao(std::forward<Valor>(valor));
}

std::vector<std::string> caminhosDe(const ListaDeArquivos& arquivos) {
    std::vector<std::string> caminhos;
    caminhos.reserve(arquivos.size());
    for (std::size_t i = 0; i < arquivos.size(); ++i)
        caminhos.push_back(arquivos.caminho(i));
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
                               std::shared_ptr<FilaDeMiniaturas> miniaturas)
    : api(std::move(api)),
      pasta(std::move(pasta)),
      prefixo(std::move(prefixo)),
      releitura(releitura),
      miniaturas(std::move(miniaturas)) {}

EnvioConferido::Recusados EnvioConferido::recusados(const ListaDeArquivos& lista,
                                                    const std::string& prefixo) {
    Recusados recusados;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        std::string caminho = lista.caminho(i);
        if (DriveAPI::aceitaCaminho(caminho)) continue;
        recusados.posicoes.push_back(i);
        recusados.caminhos.push_back(semPrefixo(caminho, prefixo));
    }
    recusados.caminhos = ordenados(std::move(recusados.caminhos));
    return recusados;
}

EnvioConferido::Fim EnvioConferido::executar(const ListaDeArquivos& lista,
                                             const Varredura::Exame& exame, Andamento& andamento,
                                             const Retornos& retornos) const {
    // Not owned here: the caller keeps it.
    return executar(std::shared_ptr<const ListaDeArquivos>(std::shared_ptr<void>(), &lista), exame,
                    andamento, retornos);
}

EnvioConferido::Fim EnvioConferido::executar(std::shared_ptr<const ListaDeArquivos> lista,
                                             const Varredura::Exame& exame, Andamento& andamento,
                                             const Retornos& retornos) const {
    // One engine for every upload of the run: its session and verifier serve them all.
    MotorDeEnvio motor(api, miniaturas);
    // Files an upload could not open: never sent again in this run.
    std::set<std::string> naoAbertos;
    const auto enviar = [&](const ListaDeArquivos& arquivos, const std::set<std::string>& forcar) {
        auto resultado = motor.enviar(pasta, arquivos, andamento, forcar, retornos.confirmado,
                                      retornos.talvez, retornos.abandonado);
        naoAbertos.insert(resultado.ilegiveis.begin(), resultado.ilegiveis.end());
        return resultado;
    };
    // `arquivos` less the files an upload could not open: a copy, in `copia`, only when there are
    // such files.
    const auto abertos = [&](const ListaDeArquivos& arquivos,
                             std::optional<ListaDeArquivos>& copia) -> const ListaDeArquivos& {
        if (naoAbertos.empty()) return arquivos;
        copia = arquivos;
        copia->filtrar([&](std::size_t i) { return !naoAbertos.contains(copia->caminho(i)); });
        return *copia;
    };

    // The list verified: `lista` itself, or a list of this run's own once a re-scan replaces it
    // or files whose path the service does not take must be left out of it.
    std::optional<ListaDeArquivos> propria;
    const ListaDeArquivos* arquivos = lista.get();
    auto separados = EnvioConferido::recusados(*lista, prefixo);
    std::vector<std::string> recusados = std::move(separados.caminhos);
    if (!separados.posicoes.empty()) {
        propria = *lista;
        propria->tirar(separados.posicoes);
        arquivos = &*propria;
    }
    enviar(*arquivos, {});

    std::vector<std::string> ilegiveis = exame.ilegiveis;
    std::map<std::string, int> pulados = exame.pulados;
    const auto veredito = [&](std::vector<std::string> problemas) {
        // A file that could not be opened is unreadable while the list still holds it; one that
        // left a re-scanned source's list is simply no longer part of it.
        std::vector<std::string> todos = ilegiveis;
        for (std::size_t i = 0; i < arquivos->size() && !naoAbertos.empty(); ++i) {
            std::string caminho = arquivos->caminho(i);
            if (naoAbertos.contains(caminho)) todos.push_back(semPrefixo(caminho, prefixo));
        }
        return Fim{.problemas = ordenados(std::move(problemas)),
                   .ilegiveis = ordenados(std::move(todos)),
                   .recusados = recusados,
                   .pulados = pulados,
                   .arquivos = static_cast<std::int64_t>(arquivos->size())};
    };

    // The inventory decides: what the uploads gave up on but the service holds is not a problem.
    for (int reenvios = 1;; ++reenvios) {
        Tarefa::verificar();
        if (retornos.examinar) {
            // The list a re-scan replaces goes first, the upload's own too when nobody else holds
            // it: the check holds one list at a time.
            arquivos = nullptr;
            propria.reset();
            lista.reset();
            Varredura::Exame novo = retornos.examinar();
            propria = std::move(novo.arquivos);
            if (retornos.caminhos) retornos.caminhos(*propria);
            separados = EnvioConferido::recusados(*propria, prefixo);
            propria->tirar(separados.posicoes);
            recusados = std::move(separados.caminhos);
            arquivos = &*propria;
            ilegiveis = std::move(novo.ilegiveis);
            pulados = std::move(novo.pulados);
        }
        std::optional<ListaDeArquivos> copia;
        const ListaDeArquivos& conferidos = abertos(*arquivos, copia);
        const auto faltam = conferidos.parte(
            GuardadosDaLista::doServico(api, pasta, prefixo, conferidos).faltando());
        copia.reset();
        if (faltam.empty()) break;
        avisar(retornos.reenvio, faltam.bytes());
        const auto reenviados = enviar(faltam, {});
        if (reenvios == reenviosMaximos) {
            auto problemas = caminhosDe(abertos(faltam, copia));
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
        std::optional<ListaDeArquivos> copia;
        const ListaDeArquivos& lidos = abertos(*arquivos, copia);
        const auto total = static_cast<std::int64_t>(lidos.size());
        const std::int64_t bytesTotais = std::max<std::int64_t>(lidos.bytes(), 1);
        Relogio relogio;
        const auto ruins = Conferencia::reler(
            lidos, GuardadosDaLista::doServico(api, pasta, prefixo, lidos, true), leiturasJuntas,
            [&](std::int64_t feitos, std::int64_t bytes) {
                // The clock is asked every time; the last file is always reported.
                if (!relogio.passou(intervaloDoProgresso) && feitos != total) return;
                const double fracao = static_cast<double>(bytes) / static_cast<double>(bytesTotais);
                avisar(retornos.conferencia, fracao);
                avisar(retornos.fase, textoDoProgresso(feitos, total, fracao));
            });
        copia.reset();
        if (!ruins.empty()) {
            // Reads cut short by a cancellation come back bad: they are not re-sent.
            Tarefa::verificar();
            avisar(retornos.reenvio, ruins.bytes());
            const auto caminhosRuins = caminhosDe(ruins);
            enviar(ruins, std::set<std::string>(caminhosRuins.begin(), caminhosRuins.end()));
            const ListaDeArquivos& relidos = abertos(ruins, copia);
            problemas = caminhosDe(Conferencia::reler(
                relidos, GuardadosDaLista::doServico(api, pasta, prefixo, relidos, true),
                leiturasJuntas));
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
