#include "FeskCore/Vagas.h"

#include <algorithm>

#include "FeskCore/Base/Tempo.h"

namespace FeskCore {

Vagas& Vagas::compartilhadas() {
    static Vagas vagas;
    return vagas;
}

Vagas::Vagas() : desde_(Tempo::agora()) {}

int Vagas::limite() const {
    std::lock_guard lock(trava_);
    return limite_;
}

int Vagas::ocupadas() const {
    std::lock_guard lock(trava_);
    return ocupadas_;
}

int Vagas::esperando() const {
    std::lock_guard lock(trava_);
    return static_cast<int>(fila_.size());
}

void Vagas::entrar() {
    std::unique_lock lock(trava_);
    if (ocupadas_ < limite_) {
        ++ocupadas_;
        return;
    }
    Espera espera;
    fila_.push_back(&espera);
    // sair() counts the slot for us before it wakes us.
    espera.sinal.wait(lock, [&] { return espera.liberada; });
}

void Vagas::sair(std::int64_t bytes, bool falhou) {
    std::lock_guard lock(trava_);
    --ocupadas_;
    bytes_ += bytes;
    if (falhou) {
        limite_ = std::max(limite_ - 1, limiteMinimo);
        subiuPorUltimo_ = false;
    }
    avaliar();
    while (ocupadas_ < limite_ && !fila_.empty()) {
        ++ocupadas_;
        Espera* proxima = fila_.front();
        fila_.pop_front();
        proxima->liberada = true;
        proxima->sinal.notify_one();
    }
}

void Vagas::avaliar() {
    const double agora = Tempo::agora();
    const double dt = agora - desde_;
    if (dt < janela) return;
    const double velocidade = static_cast<double>(bytes_) / dt;
    if (velocidade > 1.08 * velocidadeAnterior_ && limite_ <= limiteMaximo - 1) {
        ++limite_;
        subiuPorUltimo_ = true;
    } else if (velocidade < 0.92 * velocidadeAnterior_ && subiuPorUltimo_ &&
               limite_ >= limiteMinimo + 1) {
        --limite_;
        subiuPorUltimo_ = false;
    }
    velocidadeAnterior_ = velocidade;
    bytes_ = 0;
    desde_ = agora;
}

}  // namespace FeskCore
