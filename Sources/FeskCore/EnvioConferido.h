#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/FilaDeMiniaturas.h"
#include "FeskCore/ListaDeArquivos.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/Varredura.h"

namespace FeskCore {

// One upload job from start to verdict: uploads the files, re-sends what the service's inventory
// does not hold complete (at most three times) and, with `releitura`, reads every file again and
// uploads once more, forced, those whose checksum does not match. A file that an upload could not
// open is unreadable from then on: neither sent nor read again in the run. A file whose path the
// service does not take is never sent: the others go up and are verified without it.
class EnvioConferido {
public:
    static constexpr int reenviosMaximos = 3;
    static constexpr int leiturasJuntas = 3;
    static constexpr double intervaloDoProgresso = 0.5;
    static constexpr const char* textoDaReleitura = "Conferindo: lendo os arquivos de novo";

    struct Fim {
        // Paths of the files not confirmed; empty when the job is verified.
        std::vector<std::string> problemas;
        // Unreadable items of the last scan used, and the files of the list verified last that
        // an upload could not open (without the prefix).
        std::vector<std::string> ilegiveis;
        // Files of the list verified last whose path the service does not take (without the
        // prefix), left out of every request.
        std::vector<std::string> recusados;
        // Skip counts of the last scan used, as the scan gave them.
        std::map<std::string, int> pulados;
        // Files in the list verified last.
        std::int64_t arquivos = 0;

        bool operator==(const Fim&) const = default;
    };

    using Examinar = std::function<Varredura::Exame()>;
    using Caminhos = std::function<void(ListaDeArquivos&)>;
    using Reenvio = std::function<void(std::int64_t bytes)>;
    using Fase = std::function<void(std::optional<std::string>)>;
    using Fracao = std::function<void(std::optional<double>)>;
    using Confirmado = std::function<void(const std::string& caminho)>;

    // What the job tells its caller and asks of it; an empty member is skipped. `examinar`
    // re-scans the source at the start of every verification pass, and `caminhos` turns that
    // scan's files, in place, into the list to verify (the scan's own list when empty). `reenvio`
    // hears how many bytes go up again before each re-send; `fase` and `conferencia` follow the
    // re-read and are cleared (nullopt) before it returns or throws from there. `confirmado` hears
    // the path of every file this job uploaded, as soon as the service confirmed it (files the
    // service held already are not heard). Every member runs on the calling thread but `talvez`,
    // which hears, from the upload's own threads, each file whose server check was under way when
    // the job was cancelled: the service may have completed it unheard; and `abandonado`, on the
    // calling thread before the job throws, the path and registration id of each file it leaves
    // registered and without an end, which the service holds as still uploading.
    struct Retornos {
        Examinar examinar;
        Caminhos caminhos;
        Reenvio reenvio;
        Fase fase;
        Fracao conferencia;
        Confirmado confirmado;
        Confirmado talvez;
        MotorDeEnvio::Abandonado abandonado;
    };

    // `miniaturas`: the queue the thumbnails of the job's files join, which may go on making
    // them after the job; without one, the job's engine makes them all before the job ends.
    EnvioConferido(DriveAPI api, std::string pasta, std::string prefixo, bool releitura,
                   std::shared_ptr<FilaDeMiniaturas> miniaturas = nullptr);

    // The files of a list whose path the service does not take.
    struct Recusados {
        // Their positions in the list, ascending.
        std::vector<std::size_t> posicoes;
        // Their paths without `prefixo`, in code point order.
        std::vector<std::string> caminhos;
    };
    static Recusados recusados(const ListaDeArquivos& lista, const std::string& prefixo);

    // Throws the first error of an upload or an inventory request, and Cancelado. `lista` is read
    // where it is, never copied unless files must be left out of it. Each check compares one
    // list with the service's inventory as the answer is read, never holding the inventory
    // itself; given `lista` to own, the run lets it go before the first re-scan, which replaces
    // it (only `exame`'s unreadable paths and skip counts are read).
    Fim executar(std::shared_ptr<const ListaDeArquivos> lista, const Varredura::Exame& exame,
                 Andamento& andamento, const Retornos& retornos) const;
    Fim executar(const ListaDeArquivos& lista, const Varredura::Exame& exame, Andamento& andamento,
                 const Retornos& retornos) const;

    // "Conferindo 1.234 de 5.000 arquivos, 37%": counts grouped, the percentage truncated.
    static std::string textoDoProgresso(std::int64_t feitos, std::int64_t total, double fracao);

    const DriveAPI api;
    // Id of the backup folder on the service.
    const std::string pasta;
    // Path prefix of every inventory request; empty for the whole folder.
    const std::string prefixo;
    const bool releitura;
    const std::shared_ptr<FilaDeMiniaturas> miniaturas;
};

}  // namespace FeskCore
