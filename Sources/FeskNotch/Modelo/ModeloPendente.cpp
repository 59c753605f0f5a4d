// PENDENTE: placeholders of operations still being built, each moved out to its own file by the
// work that builds it. This file must be gone before the application ships.
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

// ---- options, environment, volumes ----
void Modelo::opcoes(Ajustes::Opcoes valor) {
    definir(opcoes_, valor, &Modelo::alterouOpcoes);
}
void Modelo::aplicarOpcoes(const std::optional<Ajustes::Opcoes>&) {}
void Modelo::redeMudou(bool) {}
void Modelo::conexaoMudou(bool) {}
void Modelo::pararParaEsperar() {}
void Modelo::discoSaiu(const std::filesystem::path&) {}
bool Modelo::discoVoltou(const std::filesystem::path&) {
    return false;
}
void Modelo::cartaoEntrou(const std::filesystem::path&) {}

}  // namespace FeskNotch
