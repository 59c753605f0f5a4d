// Drop intake: what a drop queues at once, what it asks first and what it finds already queued.
#include <QThread>
#include <algorithm>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Varredura.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace fs = std::filesystem;
using FeskCore::Varredura::eDiretorio;

void Modelo::receber(const QList<QUrl>& urls) {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<fs::path> pastas;
    std::vector<fs::path> soltos;
    for (const QUrl& url : urls) {
        const auto caminho = CaminhoLocal::deUrl(url);
        if (!caminho) continue;
        const bool pasta =
            eDiretorio(*caminho) && CaminhoLocal::padronizado(*caminho).extension() != ".app";
        (pasta ? pastas : soltos).push_back(*caminho);
    }
    if (pastas.empty() && soltos.empty()) return;
    if (!temChave_) {
        tela(Tela::ajustes);
        return;
    }

    int duplicados = 0;
    bool enfileirou = false;
    std::vector<PedidoDeNome> cartoes;
    std::vector<fs::path> destinos;
    for (const auto& pasta : pastas) {
        if (jaNaFila(pasta)) {
            ++duplicados;
            continue;
        }
        const auto padrao = CaminhoLocal::padronizado(pasta);
        const bool volume = ambiente_.volumes.eVolume(padrao);
        if (volume && eDiretorio(padrao / "DCIM")) {
            cartoes.push_back({PedidoDeNome::cartao, {pasta}});
            continue;
        }
        if (pastaPadrao_ && !volume) {
            destinos.push_back(pasta);
            continue;
        }
        ItemFila item;
        const auto nomeDoVolume = volume ? ambiente_.volumes.nome(padrao) : std::nullopt;
        item.nome = nomeDoVolume ? *nomeDoVolume : CaminhoLocal::ultimoNome(pasta);
        item.pasta = pasta;
        item.volume = ambiente_.volumes.uuid(padrao);
        // Saved before the next folder, so a second copy in this drop is found as a duplicate.
        enfileirar(std::move(item));
        enfileirou = true;
    }

    if (duplicados > 0 && !enfileirou && cartoes.empty() && destinos.empty() && soltos.empty()) {
        mostrarAviso("Já na fila");
        return;
    }

    const bool semPerguntas = pedidosDeNome_.empty();
    if (!destinos.empty()) pedidosDeNome_.push_back({PedidoDeNome::destino, std::move(destinos)});
    pedidosDeNome_.insert(pedidosDeNome_.end(), cartoes.begin(), cartoes.end());
    if (!soltos.empty()) pedidosDeNome_.push_back({PedidoDeNome::soltos, std::move(soltos)});
    if (semPerguntas) {
        if (pedidosDeNome_.empty()) {
            tela(Tela::fila);
        } else {
            pedirNome();
        }
    }
    proximo();
}

bool Modelo::jaNaFila(const fs::path& pasta) const {
    const auto padrao = CaminhoLocal::padronizado(pasta);
    const std::string caminho = FeskCore::Unicode::nfc(padrao.string());
    const auto volume = ambiente_.volumes.uuid(padrao);
    return std::any_of(itens_.begin(), itens_.end(), [&](const ItemFila& item) {
        return item.estado.ativo() && item.pasta &&
               FeskCore::Unicode::nfc(CaminhoLocal::padronizado(*item.pasta).string()) == caminho &&
               (!item.volume || (volume && *volume == *item.volume));
    });
}

void Modelo::enfileirar(ItemFila item) {
    alterarItens([&](Itens& itens) { itens.push_back(std::move(item)); });
}

}  // namespace FeskNotch
