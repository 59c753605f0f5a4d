#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace FeskCore::Tempo {

// Every "now" reading and every wait of the library goes through one replaceable source,
// so tests can assert retry schedules exactly without waiting for them.
class Fonte {
public:
    virtual ~Fonte() = default;

    // Monotonic seconds from an arbitrary origin.
    virtual double agora() = 0;

    // Waits `segundos` or until `token` asks to stop; false when it was stopped.
    virtual bool dormir(double segundos, std::stop_token token) = 0;

    // Waits on `sinal` (with `trava` held on entry and on return) until `pronto` holds or
    // `segundos` have passed; returns `pronto()`.
    virtual bool esperarAte(std::condition_variable& sinal, std::unique_lock<std::mutex>& trava,
                            double segundos, const std::function<bool()>& pronto) = 0;
};

double agora();
bool dormir(double segundos, std::stop_token token);
bool esperarAte(std::condition_variable& sinal, std::unique_lock<std::mutex>& trava,
                double segundos, const std::function<bool()>& pronto);

// Replaces the process-wide source; nullptr restores the real clock.
void instalar(std::shared_ptr<Fonte> fonte);

}  // namespace FeskCore::Tempo
