// A stand-in for the application in update tests. Copied into a temporary bundle, it is the
// running application: it runs one update operation as the application would and prints the
// outcome on one line.
//   preparar | instalar   check for an update, then stage it (and, for instalar, arrange the swap)
//   trocar [reabrir]      what the application does when it ends or starts with a staged update
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "FeskNotch/Servicos/Atualizador.h"

namespace Atualizador = FeskNotch::Atualizador;

int main(int argc, char** argv) {
    const std::string_view comando = argc > 1 ? argv[1] : "";
    if (comando == "trocar") {
        Atualizador::trocarDepoisDeFechar(argc > 2 && std::string_view(argv[2]) == "reabrir");
        std::puts(Atualizador::trocaAgendada() ? "agendada" : "nada");
        return 0;
    }
    const auto versao = Atualizador::procurar();
    if (!versao) {
        std::puts("nada");
        return 3;
    }
    try {
        if (comando == "instalar")
            Atualizador::instalar(*versao);
        else
            Atualizador::preparar(*versao);
        std::printf("pronta %s\n", Atualizador::versaoPronta().value_or("-").c_str());
        return 0;
    } catch (const Atualizador::Erro& erro) {
        std::printf("erro: %s\n", erro.mensagem().c_str());
        return 1;
    } catch (const std::exception& erro) {
        std::printf("falha: %s\n", erro.what());
        return 2;
    }
}
