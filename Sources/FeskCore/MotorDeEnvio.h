#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "FeskCore/Base/GrupoDeTarefas.h"
#include "FeskCore/Base/Sessao.h"
#include "FeskCore/ConferidorEmLote.h"
#include "FeskCore/DriveAPI.h"

namespace FeskCore {

// The object every upload operation of one job runs on: the service client, the engine's own
// HTTP session for its PUTs, and one batching verifier shared by all its uploads. Its fields never
// change after construction, so its operations share it without a lock.
class MotorDeEnvio {
public:
    static constexpr int arquivosJuntos = 8;
    static constexpr int partesJuntas = 8;
    static constexpr int conexoesPorHost = 12;

    explicit MotorDeEnvio(DriveAPI api);
    MotorDeEnvio(const MotorDeEnvio&) = delete;
    MotorDeEnvio& operator=(const MotorDeEnvio&) = delete;

    const DriveAPI api;
    Sessao sessao;
    ConferidorEmLote conferidor;

    // Runs `corpo` over every element with at most `limite` bodies in flight (a sliding window)
    // and returns the results in list order. The first failure observed cancels the bodies still
    // running, waits for all of them, and is rethrown; elements not yet started never start.
    template <typename T, typename Corpo>
    requires std::invocable<Corpo&, const T&>
    static auto emParalelo(const std::vector<T>& lista, int limite, Corpo corpo)
        -> std::vector<std::invoke_result_t<Corpo&, const T&>>;

    // Pair form: the body takes the two values of each pair.
    template <typename A, typename B, typename Corpo>
    requires std::invocable<Corpo&, const A&, const B&>
    static auto emParalelo(const std::vector<std::pair<A, B>>& lista, int limite, Corpo corpo)
        -> std::vector<std::invoke_result_t<Corpo&, const A&, const B&>>;
};

template <typename T, typename Corpo>
requires std::invocable<Corpo&, const T&>
auto MotorDeEnvio::emParalelo(const std::vector<T>& lista, int limite, Corpo corpo)
    -> std::vector<std::invoke_result_t<Corpo&, const T&>> {
    using Resultado = std::invoke_result_t<Corpo&, const T&>;
    const std::size_t n = lista.size();
    // Each child writes only its own slot; the slot is read after the child was joined.
    std::vector<std::optional<Resultado>> resultados(n);
    GrupoDeTarefas grupo;
    auto iniciar = [&](std::size_t i) {
        grupo.iniciar(i, [&, i] { resultados[i].emplace(corpo(lista[i])); });
    };
    std::size_t proxima = std::min(static_cast<std::size_t>(std::max(limite, 1)), n);
    for (std::size_t i = 0; i < proxima; ++i)
        iniciar(i);
    while (auto fim = grupo.proximo()) {
        if (fim->erro) {
            grupo.cancelarEEsperar();
            std::rethrow_exception(fim->erro);
        }
        if (proxima < n) iniciar(proxima++);
    }
    std::vector<Resultado> saida;
    saida.reserve(n);
    for (auto& resultado : resultados)
        saida.push_back(std::move(*resultado));
    return saida;
}

template <typename A, typename B, typename Corpo>
requires std::invocable<Corpo&, const A&, const B&>
auto MotorDeEnvio::emParalelo(const std::vector<std::pair<A, B>>& lista, int limite, Corpo corpo)
    -> std::vector<std::invoke_result_t<Corpo&, const A&, const B&>> {
    return emParalelo(lista, limite, [&corpo](const std::pair<A, B>& caixa) {
        return corpo(caixa.first, caixa.second);
    });
}

}  // namespace FeskCore
