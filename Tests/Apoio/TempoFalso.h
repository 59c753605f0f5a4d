#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FeskCore/Base/Tempo.h"

namespace FeskTestes {

// A clock whose waits return at once: each wait is recorded and moves "now" forward by its length,
// so a retry schedule is asserted exactly and runs in microseconds.
// A wait on a condition is recorded too when it has to wait, and ends when the condition holds
// or when "now" (moved by other threads' waits or by avancar) reaches its limit.
class TempoFalso final : public FeskCore::Tempo::Fonte {
public:
    double agora() override;
    bool dormir(double segundos, std::stop_token token) override;
    bool esperarAte(std::condition_variable& sinal, std::unique_lock<std::mutex>& travaDoSinal,
                    double segundos, const std::function<bool()>& pronto) override;

    std::vector<double> esperas() const;
    void avancar(double segundos);

    // Called at the start of every wait with its length, before the wait checks its token;
    // lets a test cancel a task in the middle of a wait, or let time run out (avancar).
    void aoDormir(std::function<void(double)> acao);

private:
    mutable std::mutex trava_;
    double agora_ = 1000.0;
    std::vector<double> esperas_;
    std::function<void(double)> aoDormir_;
};

// Installs a TempoFalso for the scope's lifetime and restores the real clock afterwards.
class ComTempoFalso {
public:
    ComTempoFalso();
    ~ComTempoFalso();
    TempoFalso& operator*() { return *tempo_; }
    TempoFalso* operator->() { return tempo_.get(); }

private:
    std::shared_ptr<TempoFalso> tempo_;
};

// The waits of an upload's retries from the `desde`-th wait on: the verifier's batching delay and
// the end-of-run thumbnail wait left out.
std::vector<double> pausasEntreTentativas(const TempoFalso& tempo, std::size_t desde = 0);

}  // namespace FeskTestes
