#include "FeskCore/EnvioConferido.h"

#include <algorithm>
#include <set>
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

}  // namespace

EnvioConferido::EnvioConferido(DriveAPI api, std::string pasta, std::string prefixo, bool releitura)
    : api(std::move(api)),
      pasta(std::move(pasta)),
      prefixo(std::move(prefixo)),
      releitura(releitura) {}

EnvioConferido::Fim EnvioConferido::executar(const std::vector<ArquivoLocal>& lista,
                                             const Varredura::Exame& exame, Andamento& andamento,
                                             const Retornos& retornos) const {
    // One engine for every upload of the run: its session and verifier serve them all.
    MotorDeEnvio motor(api);
    motor.enviar(pasta, lista, andamento, {}, retornos.confirmado);

    std::vector<ArquivoLocal> arquivos = lista;
    std::vector<std::string> ilegiveis = exame.ilegiveis;
    std::map<std::string, int> pulados = exame.pulados;
    const auto veredito = [&](std::vector<std::string> problemas) {
        return Fim{.problemas = ordenados(std::move(problemas)),
                   .ilegiveis = ordenados(ilegiveis),
                   .pulados = pulados,
                   .arquivos = static_cast<std::int64_t>(arquivos.size())};
    };

    // The inventory decides: what the uploads gave up on but the service holds is not a problem.
    for (int reenvios = 1;; ++reenvios) {
        Tarefa::verificar();
        if (retornos.examinar) {
            Varredura::Exame novo = retornos.examinar();
            arquivos =
                retornos.caminhos ? retornos.caminhos(novo.arquivos) : std::move(novo.arquivos);
            ilegiveis = std::move(novo.ilegiveis);
            pulados = std::move(novo.pulados);
        }
        const auto faltam = Conferencia::faltando(arquivos, api.inventario(pasta, prefixo));
        if (faltam.empty()) break;
        avisar(retornos.reenvio, somaDosTamanhos(faltam));
        const auto reenviados = motor.enviar(pasta, faltam, andamento, {}, retornos.confirmado);
        if (reenvios == reenviosMaximos) {
            auto problemas = caminhosDe(faltam);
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
        const auto total = static_cast<std::int64_t>(arquivos.size());
        const std::int64_t bytesTotais = std::max<std::int64_t>(somaDosTamanhos(arquivos), 1);
        Relogio relogio;
        const auto ruins = Conferencia::reler(
            arquivos, api.inventario(pasta, prefixo), leiturasJuntas,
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
            motor.enviar(pasta, ruins, andamento,
                         std::set<std::string>(caminhosRuins.begin(), caminhosRuins.end()),
                         retornos.confirmado);
            problemas = caminhosDe(
                Conferencia::reler(ruins, api.inventario(pasta, prefixo), leiturasJuntas));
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
