// Volumes going away and coming back under the queue's items.
#include <QThread>
#include <algorithm>

#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace fs = std::filesystem;

namespace {

// `pasta` is the volume's root or lies under it; both standardized.
bool noVolume(const ItemFila& item, const fs::path& volume) {
    if (!item.pasta) return false;
    const std::string caminho = CaminhoLocal::padronizado(*item.pasta).string();
    const std::string raiz = volume.string();
    if (caminho == raiz) return true;
    const std::string prefixo = raiz.ends_with('/') ? raiz : raiz + "/";
    return caminho.starts_with(prefixo);
}

}  // namespace

void Modelo::discoSaiu(const fs::path& volume) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto afetado = std::find_if(itens_.begin(), itens_.end(), [&](const ItemFila& item) {
        return item.estado.ativo() && item.pasta &&
               item.pasta->string().starts_with(volume.string());
    });
    if (afetado != itens_.end()) {
        Registro::anotar("disco saiu no meio do envio: " + CaminhoLocal::ultimoNome(volume));
    }

    const auto raiz = CaminhoLocal::padronizado(volume);
    std::vector<QUuid> ids;
    for (const auto& item : itens_) {
        if (item.estado.ativo() && noVolume(item, raiz)) ids.push_back(item.id);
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
        if (item.motivo != motivoDiscoDesconectado || !noVolume(item, raiz)) continue;
        if (item.volume && item.volume != uuid) continue;
        std::error_code erro;
        if (!fs::exists(CaminhoLocal::padronizado(*item.pasta), erro)) continue;
        ids.push_back(item.id);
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
