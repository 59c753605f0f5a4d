#include "TempoFalso.h"

#include <chrono>

#include "FeskCore/ConferidorEmLote.h"
#include "FeskCore/MotorDeEnvio.h"

namespace FeskTestes {

double TempoFalso::agora() {
    std::lock_guard lock(trava_);
    return agora_;
}

bool TempoFalso::dormir(double segundos, std::stop_token token) {
    std::function<void(double)> acao;
    {
        std::lock_guard lock(trava_);
        esperas_.push_back(segundos);
        acao = aoDormir_;
    }
    if (acao) acao(segundos);
    if (token.stop_requested()) return false;
    std::lock_guard lock(trava_);
    agora_ += segundos;
    return true;
}

bool TempoFalso::esperarAte(std::condition_variable& sinal,
                            std::unique_lock<std::mutex>& travaDoSinal, double segundos,
                            const std::function<bool()>& pronto) {
    if (pronto()) return true;
    double limite;
    std::function<void(double)> acao;
    {
        std::lock_guard lock(trava_);
        esperas_.push_back(segundos);
        limite = agora_ + segundos;
        acao = aoDormir_;
    }
    if (acao) acao(segundos);
    // Fake time moves without notifying the condition, so look at it again every millisecond.
    while (!pronto()) {
        if (agora() >= limite) return false;
        sinal.wait_for(travaDoSinal, std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<double> TempoFalso::esperas() const {
    std::lock_guard lock(trava_);
    return esperas_;
}

void TempoFalso::avancar(double segundos) {
    std::lock_guard lock(trava_);
    agora_ += segundos;
}

void TempoFalso::aoDormir(std::function<void(double)> acao) {
    std::lock_guard lock(trava_);
    aoDormir_ = std::move(acao);
}

ComTempoFalso::ComTempoFalso() : tempo_(std::make_shared<TempoFalso>()) {
    FeskCore::Tempo::instalar(tempo_);
}

ComTempoFalso::~ComTempoFalso() {
    FeskCore::Tempo::instalar(nullptr);
}

std::vector<double> pausasEntreTentativas(const TempoFalso& tempo, std::size_t desde) {
    std::vector<double> pausas;
    const auto esperas = tempo.esperas();
    for (std::size_t i = desde; i < esperas.size(); ++i) {
        if (esperas[i] != FeskCore::ConferidorEmLote::demora &&
            esperas[i] != FeskCore::MotorDeEnvio::esperaPelasMiniaturas) {
            pausas.push_back(esperas[i]);
        }
    }
    return pausas;
}

}  // namespace FeskTestes
