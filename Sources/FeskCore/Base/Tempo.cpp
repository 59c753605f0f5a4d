#include "FeskCore/Base/Tempo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace FeskCore::Tempo {
namespace {

class Real final : public Fonte {
public:
    double agora() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    bool dormir(double segundos, std::stop_token token) override {
        if (token.stop_requested()) return false;
        if (segundos <= 0) return true;
        std::mutex trava;
        std::condition_variable_any sinal;
        std::unique_lock lock(trava);
        sinal.wait_for(lock, token, std::chrono::duration<double>(segundos), [] { return false; });
        return !token.stop_requested();
    }

    bool esperarAte(std::condition_variable& sinal, std::unique_lock<std::mutex>& trava,
                    double segundos, const std::function<bool()>& pronto) override {
        return sinal.wait_for(trava, std::chrono::duration<double>(std::max(segundos, 0.0)),
                              pronto);
    }
};

std::mutex travaDaFonte;

std::shared_ptr<Fonte>& fonteAtual() {
    static std::shared_ptr<Fonte> fonte = std::make_shared<Real>();
    return fonte;
}

std::shared_ptr<Fonte> fonte() {
    std::lock_guard lock(travaDaFonte);
    return fonteAtual();
}

}  // namespace

double agora() {
    return fonte()->agora();
}

bool dormir(double segundos, std::stop_token token) {
    return fonte()->dormir(segundos, std::move(token));
}

bool esperarAte(std::condition_variable& sinal, std::unique_lock<std::mutex>& trava,
                double segundos, const std::function<bool()>& pronto) {
    return fonte()->esperarAte(sinal, trava, segundos, pronto);
}

void instalar(std::shared_ptr<Fonte> nova) {
    std::lock_guard lock(travaDaFonte);
    fonteAtual() = nova ? std::move(nova) : std::make_shared<Real>();
}

}  // namespace FeskCore::Tempo
