#include "FeskNotch/Modelo/Atualizacoes.h"

namespace FeskNotch {

std::optional<Atualizador::Versao> AtualizacoesDoApp::procurar() {
    return Atualizador::procurar();
}

void AtualizacoesDoApp::preparar(const Atualizador::Versao& versao) {
    std::lock_guard trava(palco_);
    Atualizador::preparar(versao);
}

void AtualizacoesDoApp::instalar(const Atualizador::Versao& versao) {
    std::lock_guard trava(palco_);
    Atualizador::instalar(versao);
}

std::optional<std::string> AtualizacoesDoApp::versaoPronta() {
    return Atualizador::versaoPronta();
}

}  // namespace FeskNotch
