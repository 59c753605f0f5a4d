// A stand-in for the application in update tests. Copied into a temporary bundle, it is the
// running application: it runs one update operation as the application would and prints the
// outcome on one line.
//   preparar | instalar [pico]  check for an update, then stage it (and, for instalar, arrange the
//                               swap); with "pico", a second line gives the process's peak
//                               resident memory as /proc reports it ("VmHWM: ... kB")
//   trocar [reabrir]            what the application does when it ends or starts with a staged
//                               update
//   trocar esperar <arquivo>    the same, then writes "<arquivo>.agendada" and ends only once
//                               <arquivo> is gone, so a test can act while the swap waits
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "FeskNotch/Servicos/Atualizador.h"

namespace Atualizador = FeskNotch::Atualizador;

namespace {

void mostrarPico() {
    std::ifstream estado("/proc/self/status");
    for (std::string linha; std::getline(estado, linha);)
        if (linha.rfind("VmHWM:", 0) == 0) std::puts(linha.c_str());
}

// Bounded: a test that never removes the file does not leave this process behind for long.
void esperarSumir(const std::filesystem::path& arquivo) {
    std::ofstream(arquivo.string() + ".agendada").close();
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::exists(arquivo) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view comando = argc > 1 ? argv[1] : "";
    const std::string_view opcao = argc > 2 ? argv[2] : "";
    if (comando == "trocar") {
        Atualizador::trocarDepoisDeFechar(opcao == "reabrir");
        std::puts(Atualizador::trocaAgendada() ? "agendada" : "nada");
        if (opcao == "esperar" && argc > 3) esperarSumir(argv[3]);
        return 0;
    }
    const auto versao = Atualizador::procurar();
    if (!versao) {
        std::puts("nada");
        return 3;
    }
    int status = 0;
    try {
        if (comando == "instalar")
            Atualizador::instalar(*versao);
        else
            Atualizador::preparar(*versao);
        std::printf("pronta %s\n", Atualizador::versaoPronta().value_or("-").c_str());
    } catch (const Atualizador::Erro& erro) {
        std::printf("erro: %s\n", erro.mensagem().c_str());
        status = 1;
    } catch (const std::exception& erro) {
        std::printf("falha: %s\n", erro.what());
        status = 2;
    }
    if (opcao == "pico") mostrarPico();
    return status;
}
