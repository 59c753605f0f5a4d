#pragma once

namespace FeskNotch {

// The panel's screen, in the order the panel knows them.
enum class Tela { recolhido, salvar, soltar, nome, destino, fila, feito, busca, ajustes };

// The two screens that ask a question before anything is queued.
constexpr bool eTelaDeNome(Tela tela) {
    return tela == Tela::nome || tela == Tela::destino;
}

}  // namespace FeskNotch
