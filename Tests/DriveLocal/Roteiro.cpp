/*
 * Decides which fault applies to a call and parks the requests that a fault holds. chamada()
 * matches the route's running count against the programmed faults, and segurar() waits on a
 * condition variable shared by all routes. One mutex guards the faults, the counts, the waiting
 * list and the switch, and each change that can end a wait is followed by notify_all().
 */
#include "Roteiro.h"

#include <algorithm>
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
    {
        std::lock_guard trava(trava_);
        falhas_.clear();
        chamadas_.clear();
    }
    solto_.notify_all();
}

void Roteiro::largar(const std::string& rota) {
    {
        std::lock_guard trava(trava_);
        std::erase_if(falhas_,
                      [&](const Falha& falha) { return falha.segurar && falha.rota == rota; });
    }
    // Called after the lock is given back, since soltar() takes the same mutex.
    soltar(rota);
}

bool Roteiro::seguraAinda(const std::string& rota) const {
    return std::any_of(falhas_.begin(), falhas_.end(),
                       [&](const Falha& falha) { return falha.segurar && falha.rota == rota; });
}

std::optional<Falha> Roteiro::chamada(const std::string& rota) {
    std::lock_guard trava(trava_);
    int numero = ++chamadas_[rota];
    for (const auto& falha : falhas_) {
        // With aPartirDe 2 and vezes 3, calls 2, 3 and 4 match; vezes 0 leaves the window open at
        // the end.
        bool dentro = numero >= falha.aPartirDe &&
                      (falha.vezes == 0 || numero < falha.aPartirDe + falha.vezes);
        if (falha.rota == rota && dentro) return falha;
    }
    return std::nullopt;
}

void Roteiro::segurar(const std::string& rota) {
    std::unique_lock trava(trava_);
    // A list keeps this iterator valid while other requests add and remove their own entries.
    const auto segurado = segurados_.insert(segurados_.end(), {.rota = rota});
    // A call counted just before its fault was dropped is not held either.
    solto_.wait_for(trava, maximoSegurado,
                    [&] { return !permitido_ || segurado->solto || !seguraAinda(rota); });
    segurados_.erase(segurado);
}

void Roteiro::soltar(std::string_view rota) {
    {
        std::lock_guard trava(trava_);
        for (auto& segurado : segurados_) {
            if (rota.empty() || segurado.rota == rota) segurado.solto = true;
        }
    }
    solto_.notify_all();
}

int Roteiro::segurados(std::string_view rota) {
    std::lock_guard trava(trava_);
    return static_cast<int>(
        std::count_if(segurados_.begin(), segurados_.end(), [&](const Segurado& segurado) {
            // A request already let go but not yet awake is not counted.
            return !segurado.solto && (rota.empty() || segurado.rota == rota);
        }));
}

void Roteiro::permitirSegurar(bool permitido) {
    {
        std::lock_guard trava(trava_);
        permitido_ = permitido;
    }
    solto_.notify_all();
}

}  // namespace DriveLocal
