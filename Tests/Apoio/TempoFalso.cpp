#include "TempoFalso.h"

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

}  // namespace FeskTestes
