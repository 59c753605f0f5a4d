#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "FeskCore/Base/GrupoDeTarefas.h"

namespace FeskCore {

// The hook of a caller that has none.
struct SemGancho {
    void operator()(const auto&...) const {}
};

// Runs `corpo` over every element as child tasks with at most `limite` bodies in flight (a sliding
// window) and returns the results in list order. On the calling thread, `antes(elemento)` runs
// right before an element's body starts and `depois(elemento, resultado)` right after a body
// ended, in the order the bodies end. The first failure observed, of a body or of a hook, cancels
// the bodies still running, waits for all of them, and is rethrown; elements not yet started
// never start.
template <typename T, typename Corpo, typename Antes = SemGancho, typename Depois = SemGancho>
requires std::invocable<Corpo&, const T&>
auto emParalelo(const std::vector<T>& lista, int limite, Corpo corpo, Antes antes = {},
                Depois depois = {}) -> std::vector<std::invoke_result_t<Corpo&, const T&>> {
    using Resultado = std::invoke_result_t<Corpo&, const T&>;
    const std::size_t n = lista.size();
    // Each child writes only its own slot; the slot is read after the child was joined.
    std::vector<std::optional<Resultado>> resultados(n);
    // Declared after the slots: on any way out its destructor cancels and joins the children
    // before the slots go.
    GrupoDeTarefas grupo;
    std::size_t proxima = 0;
    auto iniciar = [&] {
        const std::size_t i = proxima++;
        antes(lista[i]);
        grupo.iniciar(i, [&, i] { resultados[i].emplace(corpo(lista[i])); });
    };
    const std::size_t janela = std::min(static_cast<std::size_t>(std::max(limite, 1)), n);
    while (proxima < janela)
        iniciar();
    while (auto fim = grupo.proximo()) {
        if (fim->erro) std::rethrow_exception(fim->erro);
        depois(lista[fim->indice], std::as_const(*resultados[fim->indice]));
        if (proxima < n) iniciar();
    }
    std::vector<Resultado> saida;
    saida.reserve(n);
    for (auto& resultado : resultados)
        saida.push_back(std::move(*resultado));
    return saida;
}

// Pair form: the body takes the two values of each pair.
template <typename A, typename B, typename Corpo>
requires std::invocable<Corpo&, const A&, const B&>
auto emParalelo(const std::vector<std::pair<A, B>>& lista, int limite, Corpo corpo)
    -> std::vector<std::invoke_result_t<Corpo&, const A&, const B&>> {
    return emParalelo(lista, limite, [&corpo](const std::pair<A, B>& caixa) {
        return corpo(caixa.first, caixa.second);
    });
}

}  // namespace FeskCore
