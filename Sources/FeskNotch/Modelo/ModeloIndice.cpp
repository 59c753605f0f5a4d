// The backup index: its refresh from the service, its cache file and the account it belongs to.
#include <sys/stat.h>

#include <QThread>
#include <nlohmann/json.hpp>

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

void Modelo::gravarIndice(const FeskCore::DriveAPI::Indice& indice) {
    const auto arquivo = arquivoDoIndice();
    std::error_code erro;
    fs::create_directories(arquivo.parent_path(), erro);
    // The file lists the user's backup names: the folder is the user's alone.
    ::chmod(arquivo.parent_path().c_str(), 0700);
    std::string bytes;
    try {
        nlohmann::json guardado = nlohmann::json::object();
        guardado["dono"] = donoDoIndice();
        guardado["indice"] = FeskCore::para_json(indice);
        bytes = guardado.dump();
    } catch (const nlohmann::json::exception&) {
        return;
    }
    Disco::gravarAtomicamente(arquivo, bytes);
}

std::optional<FeskCore::DriveAPI::Indice> Modelo::lerIndiceGuardado() {
    const auto bytes = Disco::ler(arquivoDoIndice());
    if (!bytes) return std::nullopt;
    try {
        const auto guardado = nlohmann::json::parse(*bytes);
        const auto& dono = guardado.at("dono");
        if (!dono.is_string() || dono.get<std::string>() != donoDoIndice()) return std::nullopt;
        FeskCore::DriveAPI::Indice indice;
        FeskCore::de_json(guardado.at("indice"), indice);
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
    const auto versao = indice_ ? std::optional(indice_->version) : std::nullopt;
    trabalhos_.iniciar(
        std::stop_token(), [api, versao] { return api.indice(versao); },
        // The owner is taken at the start: an answer for an account left meanwhile is dropped
        // even when a later search has already made the new account the current one.
        [this, dono = donoDoIndiceAtual_](Saida<std::optional<FeskCore::DriveAPI::Indice>> saida) {
            tarefaIndice_ = false;
            if (saida.erro || !*saida.valor) return;
            if (dono != donoDoIndiceAtual_ || dono != donoDoIndice()) return;
            indice_ = std::move(**saida.valor);
            gravarIndice(*indice_);
            if (tela_ == Tela::busca || tela_ == Tela::recolhido) agendarBusca(false);
        });
}

}  // namespace FeskNotch
