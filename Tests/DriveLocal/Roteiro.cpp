#include "Roteiro.h"

#include <chrono>

namespace DriveLocal {

namespace {

// A test that never lets its call go still gets an answer.
constexpr auto maximoSegurado = std::chrono::seconds(60);

}  // namespace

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

void Roteiro::segurar() {
    std::unique_lock trava(trava_);
    const std::uint64_t vez = soltura_;
    ++segurados_;
    solto_.wait_for(trava, maximoSegurado, [&] { return !permitido_ || soltura_ != vez; });
    --segurados_;
}

void Roteiro::soltar() {
    {
        std::lock_guard trava(trava_);
        ++soltura_;
    }
    solto_.notify_all();
}

int Roteiro::segurados() {
    std::lock_guard trava(trava_);
    return segurados_;
}

void Roteiro::permitirSegurar(bool permitido) {
    {
        std::lock_guard trava(trava_);
        permitido_ = permitido;
    }
    solto_.notify_all();
}

}  // namespace DriveLocal
