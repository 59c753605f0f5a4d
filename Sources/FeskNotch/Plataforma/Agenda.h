#pragma once

#include <functional>
#include <memory>

namespace FeskNotch {

// Every timer and delay of the model and the views: a monotonic "now" and marks that run an
// action on the main thread later. Tests replace it with a fake that moves time by hand.
class Agenda {
public:
    // A pending action; destroying the mark cancels it.
    class Marca {
    public:
        virtual ~Marca() = default;
    };

    virtual ~Agenda() = default;

    // Monotonic seconds from an arbitrary origin.
    virtual double agora() const = 0;

    // Runs `acao` once, `segundos` from now.
    [[nodiscard]] virtual std::unique_ptr<Marca> depois(double segundos,
                                                        std::function<void()> acao) = 0;

    // Runs `acao` every `intervalo` seconds, the first time one interval from now.
    [[nodiscard]] virtual std::unique_ptr<Marca> repetir(double intervalo,
                                                         std::function<void()> acao) = 0;
};

// The real schedule: QTimer on the calling thread's event loop, the monotonic clock of
// QElapsedTimer.
class AgendaDoQt final : public Agenda {
public:
    double agora() const override;
    std::unique_ptr<Marca> depois(double segundos, std::function<void()> acao) override;
    std::unique_ptr<Marca> repetir(double intervalo, std::function<void()> acao) override;
};

}  // namespace FeskNotch
