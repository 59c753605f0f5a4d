// Times the restore of 2 GiB in 16 files from fesk-drive-local on loopback against curl --parallel
// GETs of the same files to disk followed by md5sum of them. FESK_RESTAURO_MIB sets another total
// size for quick runs.
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskCore/Restauro.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"
#include "Servidor.h"

namespace {

using namespace FeskCore;

constexpr int arquivos = 16;
constexpr std::int64_t tamanhoDaParte = 8 * umMiB;
constexpr int rodadas = 2;

std::int64_t totalEmMiB() {
    const char* texto = std::getenv("FESK_RESTAURO_MIB");
    const std::int64_t mib = texto ? std::atoll(texto) : 2048;
    if (mib < arquivos) throw std::runtime_error("FESK_RESTAURO_MIB abaixo de 16");
    return mib;
}

// Stores the files in the service in parts, as large uploads are stored.
std::string guardar(DriveLocal::Servidor& servidor, const std::filesystem::path& rascunho,
                    std::int64_t tamanho) {
    const std::string backup = servidor.criarPasta("bench");
    for (int i = 0; i < arquivos; ++i) {
        const auto local = rascunho / "origem.bin";
        escreverArquivoDeMedicao(local, tamanho, static_cast<std::uint64_t>(i) + 1);
        std::ifstream entrada(local, std::ios::binary);
        const std::string conteudo{std::istreambuf_iterator<char>(entrada), {}};
        servidor.guardar(backup, "f" + std::to_string(i) + ".bin", conteudo, tamanhoDaParte);
        std::filesystem::remove(local);
    }
    return backup;
}

// Seconds the engine takes to restore the list into `pasta`; every file must pass its check.
double tempoDoRestauro(const DriveAPI& api, const std::vector<DriveAPI::ArquivoGuardado>& lista,
                       const std::filesystem::path& pasta) {
    Restauro restauro(api);
    Andamento andamento;
    Restauro::Resultado resultado;
    const double tempo = segundos([&] { resultado = restauro.baixar(lista, pasta, andamento); });
    if (!resultado.falhas.empty()) throw std::runtime_error("o restauro deixou arquivos de fora");
    return tempo;
}

// Seconds curl takes to GET every file three at a time into `pasta`, then md5sum to hash them.
double tempoDaReferencia(const std::vector<DriveAPI::ArquivoGuardado>& lista,
                         const std::filesystem::path& pasta,
                         const std::filesystem::path& configuracao) {
    std::filesystem::create_directories(pasta);
    std::ofstream saida(configuracao, std::ios::trunc);
    saida << "fail\n";
    std::vector<std::string> md5sum{"md5sum"};
    for (const auto& arquivo : lista) {
        const auto destino = pasta / arquivo.path;
        saida << "url = \"" << arquivo.url << "\"\noutput = \"" << destino.string() << "\"\n";
        md5sum.push_back(destino.string());
    }
    if (!saida.flush())
        throw std::runtime_error("não foi possível escrever a configuração do curl");
    return segundos([&] {
        executar({"curl", "--no-progress-meter", "--parallel", "--parallel-max", "3", "-K",
                  configuracao.string()});
        executar(md5sum);
    });
}

}  // namespace

int main() {
    try {
        const std::int64_t mib = totalEmMiB();
        const PastaDeMedicao rascunho("restauro");
        DriveLocal::Servidor servidor(
            DriveLocal::Configuracao{.pasta = rascunho.caminho() / "dados"});
        const DriveAPI api(*Url::ler(servidor.base()), "fsk_chave-de-teste",
                           std::make_shared<Sessao>());
        const std::string backup = guardar(servidor, rascunho.caminho(), mib * umMiB / arquivos);
        const auto lista = api.arquivosParaBaixar(backup, std::nullopt).arquivos;

        double motor = 0;
        double referencia = 0;
        for (int rodada = 0; rodada < rodadas; ++rodada) {
            const auto destino = rascunho.caminho() / "destino";
            const double tempoDaVez =
                tempoDaReferencia(lista, destino, rascunho.caminho() / "baixar.curl");
            std::filesystem::remove_all(destino);
            const double tempoDoMotor = tempoDoRestauro(api, lista, destino);
            std::filesystem::remove_all(destino);
            referencia = rodada == 0 ? tempoDaVez : std::min(referencia, tempoDaVez);
            motor = rodada == 0 ? tempoDoMotor : std::min(motor, tempoDoMotor);
        }
        std::printf("restauro-mib: %lld\n", static_cast<long long>(mib));
        std::printf("restauro-motor-mib-s: %.0f\n", static_cast<double>(mib) / motor);
        std::printf("restauro-referencia-mib-s: %.0f\n", static_cast<double>(mib) / referencia);
        std::printf("restauro-razao: %.2f\n", referencia / motor);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_restauro: %s\n", erro.what());
        return 1;
    }
}
