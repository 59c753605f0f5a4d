// Volumes going away and coming back under the queue's items.
#include <QThread>
#include <algorithm>
#include <vector>

#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace fs = std::filesystem;

namespace {

// The item's source: its folder, or its loose files.
std::vector<fs::path> origens(const ItemFila& item) {
    if (item.pasta) return {*item.pasta};
    return item.soltos;
}

// The standardized source paths that are the volume's root or lie under it (itself
// standardized).
std::vector<fs::path> noVolume(const ItemFila& item, const fs::path& volume) {
    const std::string raiz = volume.string();
    const std::string prefixo = raiz.ends_with('/') ? raiz : raiz + "/";
    std::vector<fs::path> dentro;
    for (const auto& origem : origens(item)) {
        auto caminho = CaminhoLocal::padronizado(origem);
        if (caminho.string() == raiz || caminho.string().starts_with(prefixo))
            dentro.push_back(std::move(caminho));
    }
    return dentro;
}

}  // namespace

void Modelo::discoSaiu(const fs::path& volume) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto afetado = std::find_if(itens_.begin(), itens_.end(), [&](const ItemFila& item) {
        const auto origem = origens(item);
        return item.estado.ativo() &&
               std::any_of(origem.begin(), origem.end(), [&](const fs::path& caminho) {
                   return caminho.string().starts_with(volume.string());
               });
    });
    if (afetado != itens_.end()) {
        Registro::anotar("disco saiu no meio do envio: " + CaminhoLocal::ultimoNome(volume));
    }

    const auto raiz = CaminhoLocal::padronizado(volume);
    std::vector<QUuid> ids;
    for (const auto& item : itens_) {
        if (item.estado.ativo() && !noVolume(item, raiz).empty()) ids.push_back(item.id);
    }
    for (const auto& id : ids) {
        alterarItem(id, [](ItemFila& item) { item.estado = ItemFila::Estado::pausado; });
        alterarItem(id, [](ItemFila& item) { item.motivo = motivoDiscoDesconectado; });
        if (tarefaDoItem_ == id) tarefa_.request_stop();
    }
}

bool Modelo::discoVoltou(const fs::path& volume) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto raiz = CaminhoLocal::padronizado(volume);
    const auto uuid = ambiente_.volumes.uuid(raiz);
    std::vector<QUuid> ids;
    for (const auto& item : itens_) {
        if (item.motivo != motivoDiscoDesconectado) continue;
        const auto dentro = noVolume(item, raiz);
        if (dentro.empty()) continue;
        if (item.volume && item.volume != uuid) continue;
        // The folder, or any one of the loose files: a file gone meanwhile ends as unreadable.
        const bool voltou = std::any_of(dentro.begin(), dentro.end(), [](const fs::path& caminho) {
            std::error_code erro;
            return fs::exists(caminho, erro);
        });
        if (voltou) ids.push_back(item.id);
    }
    for (const auto& id : ids) {
        alterarItem(id, [](ItemFila& item) { item.estado = ItemFila::Estado::esperando; });
        alterarItem(id, [](ItemFila& item) { item.motivo.reset(); });
    }
    if (ids.empty()) return false;
    proximo();
    return true;
}

void Modelo::cartaoEntrou(const fs::path& volume) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (discoVoltou(volume)) return;
    if (!opcoes_.perguntarCartao || !temChave_) return;
    // Queued means the same folder of the same volume: another card mounted at the same place
    // is a new one.
    if (jaNaFila(volume)) return;
    receber({CaminhoLocal::paraUrl(volume)});
}

}  // namespace FeskNotch
