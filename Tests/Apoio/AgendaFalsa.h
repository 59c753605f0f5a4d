#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "FeskNotch/Plataforma/Agenda.h"

namespace FeskTestes {

// A schedule whose time moves only when the test says so: avancar runs every mark that falls due,
// in time order (marks made by those actions included), and leaves "now" at the end.
class AgendaFalsa final : public FeskNotch::Agenda {
public:
    double agora() const override { return agora_; }
    std::unique_ptr<Marca> depois(double segundos, std::function<void()> acao) override;
    std::unique_ptr<Marca> repetir(double intervalo, std::function<void()> acao) override;

    void avancar(double segundos);

    // Seconds from now to each pending mark, soonest first.
    std::vector<double> pendentes() const;

private:
    struct Entrada {
        double quando;
        double intervalo;  // 0 for a one-shot mark
        std::function<void()> acao;
    };
    class MarcaFalsa;

    double agora_ = 1000.0;
    std::uint64_t proximoId_ = 0;
    std::map<std::uint64_t, Entrada> entradas_;
};

}  // namespace FeskTestes
