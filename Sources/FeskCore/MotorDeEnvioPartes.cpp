#include <algorithm>
#include <memory>

#include "FeskCore/Base/EmParalelo.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Texto.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MD5.h"
#include "FeskCore/MotorDeEnvio.h"

namespace FeskCore {

MotorDeEnvio::Codigos::Codigos(std::int64_t partes) : hexes_(static_cast<std::size_t>(partes)) {}

void MotorDeEnvio::Codigos::definir(std::int64_t n, std::string hex) {
    std::lock_guard trava(trava_);
    hexes_.at(static_cast<std::size_t>(n - 1)) = std::move(hex);
}

std::vector<std::string> MotorDeEnvio::Codigos::copia() const {
    std::lock_guard trava(trava_);
    return hexes_;
}

void MotorDeEnvio::Enderecos::guardar(std::int64_t n, std::string url) {
    std::lock_guard trava(trava_);
    urls_.insert_or_assign(n, std::move(url));
}

bool MotorDeEnvio::Enderecos::tem(std::int64_t n) const {
    std::lock_guard trava(trava_);
    return urls_.contains(n);
}

std::optional<std::string> MotorDeEnvio::Enderecos::tirar(std::int64_t n) {
    std::lock_guard trava(trava_);
    const auto achado = urls_.find(n);
    if (achado == urls_.end()) return std::nullopt;
    std::string url = std::move(achado->second);
    urls_.erase(achado);
    return url;
}

namespace {

// How one file is cut: parts numbered from 1, all of tamanhoParte bytes but the last.
struct Corte {
    std::int64_t tamanho;
    std::int64_t tamanhoParte;

    // Rounded up without adding tamanhoParte - 1 first: the service picks the part size, and a
    // very large one would overflow that sum.
    std::int64_t partes() const {
        return std::max<std::int64_t>(
            1, tamanho / tamanhoParte + (tamanho % tamanhoParte != 0 ? 1 : 0));
    }
    std::int64_t inicio(std::int64_t n) const { return (n - 1) * tamanhoParte; }
    std::int64_t comprimento(std::int64_t n) const {
        return n < partes() ? tamanhoParte : tamanho - (partes() - 1) * tamanhoParte;
    }
};

// The part is kept when the service's copy has the part's length and an ETag equal to the local
// MD5 (only lower-cased); an unreadable range simply counts as not held.
std::optional<std::string> hexDaParteGuardada(const ArquivoLocal& arquivo, const Corte& corte,
                                              std::int64_t n, const DriveAPI::ParteFeita& feita) {
    if (feita.size != corte.comprimento(n)) return std::nullopt;
    std::string hex;
    try {
        hex = MD5::trecho(arquivo.url, corte.inicio(n), corte.comprimento(n));
    } catch (const Cancelado&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
    if (Texto::minusculasAscii(feita.etag) != hex) return std::nullopt;
    return hex;
}

}  // namespace

MotorDeEnvio::Desfecho MotorDeEnvio::emPartes(const DriveAPI::Registro& registro,
                                              const ArquivoLocal& arquivo,
                                              std::int64_t tamanhoParte, Andamento& andamento) {
    const Corte corte{arquivo.tamanho, tamanhoParte};
    const std::int64_t partes = corte.partes();
    // No storage takes such an upload, and what is kept below per part would grow with it.
    if (partes > maximoDePartes) return Desfecho::desistiu;
    std::map<std::int64_t, DriveAPI::ParteFeita> guardadas;
    for (const auto& feita : registro.done.value_or(std::vector<DriveAPI::ParteFeita>{}))
        guardadas.try_emplace(feita.n, feita);
    Codigos codigos(partes);
    Tarefa::verificar();

    std::vector<std::int64_t> aEnviar;
    for (std::int64_t n = 1; n <= partes; ++n) {
        const auto guardada = guardadas.find(n);
        const auto hex = guardada == guardadas.end()
                             ? std::nullopt
                             : hexDaParteGuardada(arquivo, corte, n, guardada->second);
        if (!hex) {
            aEnviar.push_back(n);
            continue;
        }
        codigos.definir(n, *hex);
        andamento.pular(corte.comprimento(n), false);
    }

    auto enderecos = std::make_unique<Enderecos>();
    for (const auto& dada : registro.partUrls.value_or(std::vector<DriveAPI::EnderecoDaParte>{})) {
        if (std::find(aEnviar.begin(), aEnviar.end(), dada.n) != aEnviar.end())
            enderecos->guardar(dada.n, dada.url);
    }

    // Addresses in groups before the workers start, so a worker rarely waits for the service.
    const auto pedirEnderecos = [&](const std::vector<std::int64_t>& lista) {
        std::vector<std::int64_t> semEndereco;
        for (const std::int64_t n : lista) {
            if (!enderecos->tem(n)) semEndereco.push_back(n);
        }
        for (std::size_t i = 0; i < semEndereco.size(); i += partesPorPedido) {
            const std::vector<std::int64_t> grupo(
                semEndereco.begin() + static_cast<std::ptrdiff_t>(i),
                semEndereco.begin() +
                    static_cast<std::ptrdiff_t>(std::min(i + partesPorPedido, semEndereco.size())));
            const auto urls = api.urlsDasPartes(registro.id, grupo);
            for (std::size_t j = 0; j < std::min(urls.size(), grupo.size()); ++j)
                enderecos->guardar(grupo[j], urls[j]);
        }
    };

    // Confirmed here means sent with its ETag matching; the server check comes later.
    const auto enviarParte = [&](std::int64_t n) -> Desfecho {
        auto endereco = enderecos->tirar(n);
        if (!endereco) {
            const auto urls = api.urlsDasPartes(registro.id, {n});
            if (urls.empty()) return Desfecho::desistiu;
            endereco = urls.front();
        }
        const auto renovar = [&]() -> DriveAPI::Destino {
            const auto urls = api.urlsDasPartes(registro.id, {n});
            if (urls.empty()) throw ErroDrive("Sem endereço para a parte " + std::to_string(n), 0);
            return {urls.front(), std::nullopt};
        };
        const auto hex =
            put(*endereco, {}, arquivo.url, corte.inicio(n), corte.comprimento(n),
                registro.id + "#" + std::to_string(n), registro.id, andamento, renovar);
        if (!hex) return Desfecho::desistiu;
        codigos.definir(n, *hex);
        return Desfecho::confirmado;
    };

    const auto enviarTodas = [&](const std::vector<std::int64_t>& lista) {
        const auto desfechos = emParalelo(lista, partesJuntas, enviarParte);
        return std::all_of(desfechos.begin(), desfechos.end(),
                           [](Desfecho desfecho) { return desfecho == Desfecho::confirmado; });
    };

    pedirEnderecos(aEnviar);
    if (!enviarTodas(aEnviar)) return Desfecho::desistiu;
    for (int passes = 0;; ++passes) {
        const DriveAPI::Conferencia conferencia = conferidor.conferir(
            {.id = registro.id, .md5 = std::nullopt, .partes = codigos.copia()});
        if (conferencia.ok) return Desfecho::confirmado;
        if (!conferencia.redo) return Desfecho::desistiu;
        switch (conferencia.redo->caso) {
            case DriveAPI::Refazer::Caso::arquivo:
                return Desfecho::desistiu;
            case DriveAPI::Refazer::Caso::recomecar:
                // Every part is counted by now, and the new registration counts again the parts
                // it keeps: take the whole file back out, as a one-request upload does.
                andamento.desfazer(arquivo.tamanho, registro.id);
                return Desfecho::registrarDeNovo;
            case DriveAPI::Refazer::Caso::partes:
                break;
        }
        const std::vector<std::int64_t>& refazer = conferencia.redo->partes;
        // A part this file does not have cannot be sent again: the file is refused as a whole.
        if (std::any_of(refazer.begin(), refazer.end(),
                        [&](std::int64_t n) { return n < 1 || n > partes; })) {
            return Desfecho::desistiu;
        }
        std::int64_t recusados = 0;
        for (const std::int64_t n : refazer)
            recusados += corte.comprimento(n);
        andamento.desfazer(recusados, registro.id);
        if (passes == passesDeRefazer) return Desfecho::desistiu;
        Tarefa::verificar();
        enderecos = std::make_unique<Enderecos>();
        pedirEnderecos(refazer);
        if (!enviarTodas(refazer)) return Desfecho::desistiu;
    }
}

}  // namespace FeskCore
