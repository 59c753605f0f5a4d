#include "Retencao.h"

namespace FeskTestes {

Retencao::Retencao(DriveLocal::Servidor& servidor, std::string rota, int aPartirDe, int vezes)
    : servidor_(servidor), rota_(std::move(rota)) {
    servidor_.programar({.rota = rota_, .aPartirDe = aPartirDe, .vezes = vezes, .segurar = true});
}

Retencao::~Retencao() {
    servidor_.largar(rota_);
}

int Retencao::segurados() const {
    return servidor_.segurados(rota_);
}

void Retencao::soltar() {
    servidor_.soltar(rota_);
}

}  // namespace FeskTestes
