#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace FeskCore {

// Process-wide limit on concurrent PUTs, adapted to measured throughput: starts at 6, stays in
// 3...12, rises while a 4-second window is more than 8 % faster than the previous one, takes back
// a rise that did not pay, and drops at once on a failed attempt. Waiters are served in arrival
// order and are not released by cancellation: each caller gives its slot back after its attempt.
class Vagas {
public:
    static constexpr int limiteInicial = 6;
    static constexpr int limiteMinimo = 3;
    static constexpr int limiteMaximo = 12;
    static constexpr double janela = 4.0;

    static Vagas& compartilhadas();

    Vagas();
    Vagas(const Vagas&) = delete;
    Vagas& operator=(const Vagas&) = delete;

    int limite() const;
    int ocupadas() const;
    int esperando() const;

    // Returns when the caller holds a slot.
    void entrar();

    // `bytes`: the slice's size when the attempt was accepted, else 0. `falhou`: the attempt was
    // not accepted or ended by an error other than cancellation.
    void sair(std::int64_t bytes, bool falhou);

private:
    struct Espera {
        bool liberada = false;
        std::condition_variable sinal;
    };

    void avaliar();

    mutable std::mutex trava_;
    int limite_ = limiteInicial;
    int ocupadas_ = 0;
    std::deque<Espera*> fila_;
    std::int64_t bytes_ = 0;
    double desde_;
    double velocidadeAnterior_ = 0;
    bool subiuPorUltimo_ = false;
};

}  // namespace FeskCore
