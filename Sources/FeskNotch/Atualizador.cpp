#include "FeskNotch/Atualizador.h"

#include "FeskNotch/Pacote.h"

namespace FeskNotch::Atualizador {

const std::string& atual() {
    static const std::string versao = Pacote::versao(Pacote::pasta()).value_or("0");
    return versao;
}

}  // namespace FeskNotch::Atualizador
