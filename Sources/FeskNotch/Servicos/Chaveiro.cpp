#include "FeskNotch/Servicos/Chaveiro.h"

#include <mutex>

namespace FeskNotch::Chaveiro {
namespace {

class SemChaveiro : public Guarda {
public:
    std::optional<std::string> ler() override { return std::nullopt; }
    void apagar() override {}
};

std::mutex trava;
std::shared_ptr<Guarda> instalada;

std::shared_ptr<Guarda> guarda() {
    std::lock_guard lock(trava);
    if (!instalada) instalada = std::make_shared<SemChaveiro>();
    return instalada;
}

}  // namespace

std::optional<std::string> ler() {
    return guarda()->ler();
}

void apagar() {
    guarda()->apagar();
}

void instalar(std::shared_ptr<Guarda> guarda) {
    std::lock_guard lock(trava);
    instalada = std::move(guarda);
}

}  // namespace FeskNotch::Chaveiro
