// The panel's sizes and corner radius: the one place every view, the window and the pointer's
// hot zone take them from. Heights count from the screen's top edge, the notch included.
#include <algorithm>

#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

// The height of one queue row: its file lines, its reason and its cancel confirmation.
double alturaDaLinha(const ItemFila& item, const std::optional<QUuid>& cancelando) {
    double altura = 50;
    if (item.estado.caso() == ItemFila::Estado::enviando) {
        altura = 60 + 21 * static_cast<double>(std::min<std::size_t>(item.arquivos.size(), 3));
    }
    if (item.motivo) altura += 20;
    if (cancelando == item.id) altura += 40;
    return altura;
}

// The content of a settings tab.
double alturaDaAba(Modelo::AbaAjustes aba, bool temChave) {
    if (!temChave) return 219;
    switch (aba) {
        case Modelo::AbaAjustes::envio:
            return 251;
        case Modelo::AbaAjustes::cartao:
            return 223;
        case Modelo::AbaAjustes::geral:
            return 393;
        case Modelo::AbaAjustes::conta:
            return 259;
    }
    return 0;
}

}  // namespace

QSizeF Modelo::tamanho(const Geometria& g, std::optional<Tela> tela, std::optional<bool> espiando,
                       std::optional<AbaAjustes> aba) const {
    const QSizeF n = g.notch();
    const bool transfere = enviando() || restaurando();
    switch (tela.value_or(tela_)) {
        case Tela::recolhido:
            if (espiando.value_or(espiando_) && transfere) {
                return {std::max(n.width() + 120, 380.0), n.height() + 84};
            }
            if (!transfere && !aviso_) return n;
            return {g.temNotch() ? n.width() + 128 : n.width(), n.height()};
        case Tela::salvar:
            return {460, n.height() + 194};
        case Tela::soltar:
            return {std::max(n.width() + 80, 300.0), n.height() + 128};
        case Tela::nome: {
            const bool soltos =
                !pedidosDeNome_.empty() && pedidosDeNome_.front().caso == PedidoDeNome::soltos;
            return {soltos ? 460.0 : 360.0, n.height() + 172};
        }
        case Tela::destino:
            return {400, n.height() + 214};
        case Tela::fila: {
            const double espera = esperandoConexao() || esperandoRede() ? 20 : 0;
            double linhas = 0;
            for (const auto& item : itens_)
                linhas += alturaDaLinha(item, cancelando_);
            return {460, n.height() + 132 + espera + std::clamp(linhas, 56.0, 300.0)};
        }
        case Tela::feito:
            return {400, n.height() + 190};
        case Tela::busca: {
            const auto linhas =
                std::min<std::size_t>(std::max<std::size_t>(resultados_.size(), 1), 6);
            // A finished restore keeps its row for a while: the room stays as long as a row.
            return {460, n.height() + 92 + 48 * static_cast<double>(linhas) +
                             (restauros_.empty() ? 0 : 40) + (escolhendoPadrao_ ? 0 : 44)};
        }
        case Tela::ajustes:
            return {460, n.height() + alturaDaAba(aba.value_or(abaAjustes_), temChave_) +
                             (mostrarAvisoDeVersao() ? 62 : 0)};
    }
    return n;
}

QSizeF Modelo::tamanhoDaJanela(const Geometria& g, std::optional<Tela> tela,
                               std::optional<bool> espiando) const {
    QSizeF tamanhoAgora = tamanho(g, tela, espiando);
    if (tela.value_or(tela_) != Tela::ajustes) return tamanhoAgora;
    for (const AbaAjustes aba : abas) {
        tamanhoAgora.setHeight(
            std::max(tamanhoAgora.height(), tamanho(g, Tela::ajustes, espiando, aba).height()));
    }
    return tamanhoAgora;
}

double Modelo::raio(const Geometria& g) const {
    if (tela_ != Tela::recolhido) return 26;
    if (espiando_ && (enviando() || restaurando())) return 26;
    return g.temNotch() ? 10 : 8;
}

}  // namespace FeskNotch
