// The backup index: its refresh from the service, its cache file and the account it belongs to.
#include <sys/stat.h>

#include <QThread>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "FeskCore/ListasAosPoucos.h"
#include "FeskCore/SHA256.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Lugares.h"

namespace FeskNotch {

namespace {

namespace fs = std::filesystem;

fs::path arquivoDoIndice() {
    return Lugares::cache() / "zuviz.fesk.notch" / "indice.json";
}

}  // namespace

std::string Modelo::donoDoIndice() {
    return Ajustes::servidor() + "|" + FeskCore::SHA256::texto(Ajustes::chave().value_or(""));
}

void Modelo::gravarIndice(const FeskCore::DriveAPI::Indice& indice, const std::string& dono) {
    const auto arquivo = arquivoDoIndice();
    std::error_code erro;
    fs::create_directories(arquivo.parent_path(), erro);
    // The file lists the user's backup names: the folder is the user's alone.
    ::chmod(arquivo.parent_path().c_str(), 0700);
    // Written record by record: a document tree of a large index takes many times the memory
    // of the index itself. Members in the order a whole tree would write them.
    std::string bytes;
    try {
        const auto lista = [&bytes](const auto& registros) {
            bytes += '[';
            bool primeiro = true;
            for (const auto& registro : registros) {
                if (!std::exchange(primeiro, false)) bytes += ',';
                bytes += FeskCore::para_json(registro).dump();
            }
            bytes += ']';
        };
        bytes += R"({"dono":)" + nlohmann::json(dono).dump() + R"(,"indice":{"backups":)";
        lista(indice.backups);
        bytes += R"(,"dirs":)";
        lista(indice.dirs);
        bytes += R"(,"version":)" + nlohmann::json(indice.version).dump() + "}}";
    } catch (const nlohmann::json::exception&) {
        return;
    }
    Disco::gravarAtomicamente(arquivo, bytes);
}

std::optional<FeskCore::DriveAPI::Indice> Modelo::lerIndiceGuardado() {
    const auto bytes = Disco::ler(arquivoDoIndice());
    if (!bytes) return std::nullopt;
    try {
        // The index's lists are read record by record, without a document tree of the file.
        std::vector<FeskCore::DriveAPI::Indice::Pasta> backups;
        std::vector<FeskCore::DriveAPI::Indice::Sub> dirs;
        const auto guardado = FeskCore::lerAosPoucos(
            *bytes, std::array{FeskCore::listaDe({"indice", "backups"}, backups),
                               FeskCore::listaDe({"indice", "dirs"}, dirs)});
        const auto& dono = guardado.at("dono");
        if (!dono.is_string() || dono.get<std::string>() != donoDoIndice()) return std::nullopt;
        FeskCore::DriveAPI::Indice indice;
        FeskCore::de_json(guardado.at("indice"), indice);
        indice.backups = std::move(backups);
        indice.dirs = std::move(dirs);
        return indice;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const FeskCore::DriveAPI::LeituraInvalida&) {
        return std::nullopt;
    }
}

void Modelo::atualizarIndice(const FeskCore::DriveAPI& api) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (tarefaIndice_) return;
    tarefaIndice_ = true;
    ++refrescosDoIndice_;
    const auto versao = indice_ ? std::optional(indice_->indice().version) : std::nullopt;
    using Preparado = std::shared_ptr<const FeskCore::BuscaLocal::IndicePreparado>;
    trabalhos_.iniciar(
        std::stop_token(),
        // Prepared for searching here, so that the main thread only takes the result in.
        [api, versao]() -> Preparado {
            auto novo = api.indice(versao);
            // The version held, sent again in full, is the same index: nothing to take in.
            if (!novo || novo->version == versao) return nullptr;
            return std::make_shared<const FeskCore::BuscaLocal::IndicePreparado>(
                std::make_shared<const FeskCore::DriveAPI::Indice>(std::move(*novo)));
        },
        // The owner is taken at the start: an answer for an account left meanwhile is dropped
        // even when a later search has already made the new account the current one.
        [this, dono = donoDoIndiceAtual_](Saida<Preparado> saida) {
            tarefaIndice_ = false;
            if (saida.erro || !*saida.valor) return;
            if (dono != donoDoIndiceAtual_ || dono != donoDoIndice()) return;
            auto anterior = std::exchange(indice_, *saida.valor);
            if (anterior) liberarAParte(std::move(anterior));
            if (tela_ == Tela::busca || tela_ == Tela::recolhido) agendarBusca(false);
            guardarIndice(std::move(*saida.valor), dono);
        });
}

void Modelo::guardarIndice(std::shared_ptr<const FeskCore::BuscaLocal::IndicePreparado> indice,
                           const std::string& dono) {
    trabalhos_.iniciar(
        std::stop_token(),
        [this, indice = std::move(indice), dono, vez = ++gravacoesPedidas_] {
            std::lock_guard trava(gravacaoDoIndice_);
            if (vez < ultimaGravacao_) return;
            gravarIndice(indice->indice(), dono);
            ultimaGravacao_ = vez;
        },
        [](Saida<std::monostate>) {});
}

}  // namespace FeskNotch
