#include "Retencao.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace FeskTestes {

struct Retencao::Estado {
    std::mutex trava;
    std::condition_variable solta;
    bool soltou = false;
    int chegadas = 0;
};

Retencao::Retencao(DriveLocal::Servidor& servidor, std::string rota, int aPartirDe, int vezes)
    : estado_(std::make_shared<Estado>()) {
    // The fault keeps the state alive: the service may run it after this object is gone.
    servidor.programar({.rota = std::move(rota),
                        .aPartirDe = aPartirDe,
                        .vezes = vezes,
                        .aoChegar = [estado = estado_] {
                            std::unique_lock trava(estado->trava);
                            ++estado->chegadas;
                            estado->solta.wait_for(trava, std::chrono::minutes(1),
                                                   [&] { return estado->soltou; });
                        }});
}

Retencao::~Retencao() {
    soltar();
}

int Retencao::chegadas() const {
    std::lock_guard trava(estado_->trava);
    return estado_->chegadas;
}

void Retencao::soltar() {
    {
        std::lock_guard trava(estado_->trava);
        estado_->soltou = true;
    }
    estado_->solta.notify_all();
}

}  // namespace FeskTestes
