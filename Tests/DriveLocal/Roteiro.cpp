#include "Roteiro.h"

namespace DriveLocal {

void Roteiro::programar(Falha falha) {
    std::lock_guard trava(trava_);
    falhas_.push_back(std::move(falha));
}

void Roteiro::limpar() {
    std::lock_guard trava(trava_);
    falhas_.clear();
    chamadas_.clear();
}

std::optional<Falha> Roteiro::chamada(const std::string& rota) {
    std::lock_guard trava(trava_);
    int numero = ++chamadas_[rota];
    for (const auto& falha : falhas_) {
        bool dentro = numero >= falha.aPartirDe &&
                      (falha.vezes == 0 || numero < falha.aPartirDe + falha.vezes);
        if (falha.rota == rota && dentro) return falha;
    }
    return std::nullopt;
}

}  // namespace DriveLocal
