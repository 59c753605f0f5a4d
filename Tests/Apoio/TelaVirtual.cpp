#include "TelaVirtual.h"

#include <stdexcept>
#include <vector>

namespace FeskTestes {

TelaVirtual::TelaVirtual(const std::string& tela) {
    // -displayfd: the server picks a free display and writes its number once it accepts clients.
    // -noreset: else the last client's leaving resets it, and the root's properties with it.
    servidor_ = std::make_unique<ProcessoDeFundo>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", tela, "-nolisten", "tcp", "-noreset"});
    const std::string numero = servidor_->linha();
    if (numero.empty()) throw std::runtime_error("o Xvfb não deu o número da tela");
    display_ = ":" + numero;
}

}  // namespace FeskTestes
