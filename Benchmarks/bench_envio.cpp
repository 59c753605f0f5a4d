// Times the upload engine against curl --parallel PUTs of the same files to fesk-drive-local in
// sink mode on loopback, and reads the process's peak resident size after 2 GiB and after 8 GiB.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskCore/MotorDeEnvio.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"
#include "ServicoEmProcesso.h"

namespace {

using namespace FeskCore;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr int arquivosGrandes = 16;
constexpr std::int64_t tamanhoGrande = 128 * MiB;
constexpr int arquivosPequenos = 5000;
constexpr std::int64_t tamanhoPequeno = 16 * 1024;

std::vector<ArquivoLocal> criar(const std::filesystem::path& pasta, const std::string& prefixo,
                                int quantos, std::int64_t tamanho) {
    std::vector<ArquivoLocal> arquivos;
    for (int i = 0; i < quantos; ++i) {
        const std::string nome = prefixo + std::to_string(i) + ".bin";
        escreverArquivoDeMedicao(pasta / nome, tamanho, static_cast<std::uint64_t>(i) + 1);
        arquivos.push_back({.url = pasta / nome, .caminho = nome, .tamanho = tamanho});
    }
    return arquivos;
}

double picoMiB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

// A sink server on loopback and a client of it with one backup folder.
struct Servico {
    ServicoEmProcesso servidor;
    DriveAPI api;
    std::string pasta;

    Servico(const std::filesystem::path& dados, std::vector<std::string> opcoes)
        : servidor(dados, std::move(opcoes)),
          api(*Url::ler(servidor.base()), "fsk_chave-de-teste", std::make_shared<Sessao>()),
          pasta(api.pasta("bench", std::nullopt).folderId) {}
};

// Seconds the engine takes to send the files; every file must be confirmed.
double tempoDoMotor(Servico& servico, const std::vector<ArquivoLocal>& arquivos) {
    MotorDeEnvio motor(servico.api);
    Andamento andamento;
    MotorDeEnvio::Resultado resultado;
    const double tempo =
        segundos([&] { resultado = motor.enviar(servico.pasta, arquivos, andamento, {}); });
    if (!resultado.falhas.empty() || !resultado.ilegiveis.empty())
        throw std::runtime_error("o motor desistiu de arquivos");
    return tempo;
}

// Seconds curl takes to PUT every file, `paralelos` at a time, to one-request addresses of the
// service (registered beforehand, outside the timing).
double tempoDoCurl(Servico& servico, const std::vector<ArquivoLocal>& arquivos, int paralelos,
                   const std::filesystem::path& configuracao) {
    std::ofstream saida(configuracao, std::ios::trunc);
    saida << "fail\nheader = \"Expect:\"\n";
    for (std::size_t i = 0; i < arquivos.size(); i += MotorDeEnvio::arquivosPorRegistro) {
        const std::vector<ArquivoLocal> lote(
            arquivos.begin() + static_cast<std::ptrdiff_t>(i),
            arquivos.begin() + static_cast<std::ptrdiff_t>(std::min(
                                   i + MotorDeEnvio::arquivosPorRegistro, arquivos.size())));
        for (std::size_t j = 0;
             const auto& registro : servico.api.registrar(servico.pasta, lote, {})) {
            if (!registro.url) throw std::runtime_error("registro sem endereço: " + registro.path);
            saida << "upload-file = \"" << lote[j++].url.string() << "\"\nurl = \"" << *registro.url
                  << "\"\noutput = \"/dev/null\"\n";
        }
    }
    if (!saida.flush())
        throw std::runtime_error("não foi possível escrever a configuração do curl");

    std::vector<std::string> textos{
        "curl", "--no-progress-meter", "--parallel", "--parallel-max", std::to_string(paralelos),
        "-K",   configuracao.string()};
    return segundos([&] { executar(textos); });
}

}  // namespace

int main() {
    try {
        const PastaDeMedicao rascunho("envio");
        const auto locais = rascunho.caminho() / "locais";
        std::filesystem::create_directories(locais);
        // The engine's server sends files above 64 MiB in parts (of 8 MiB); the reference's
        // server takes 128 MiB in one request, as curl sends it.
        Servico doMotor(rascunho.caminho() / "motor",
                        {"--sumidouro", "--limite-unico", std::to_string(64 * MiB)});
        Servico daReferencia(rascunho.caminho() / "referencia", {"--sumidouro"});

        const auto grandes = criar(locais, "g", arquivosGrandes, tamanhoGrande);
        const double curlGrandes =
            tempoDoCurl(daReferencia, grandes, 6, rascunho.caminho() / "grandes.curl");
        const double motorGrandes = tempoDoMotor(doMotor, grandes);
        const double picoDe2GiB = picoMiB();

        // 8 GiB: the same files four times under paths the service does not hold yet.
        std::vector<ArquivoLocal> oitoGiB;
        for (int vez = 0; vez < 4; ++vez) {
            for (auto arquivo : grandes) {
                arquivo.caminho = "oito/" + std::to_string(vez) + "/" + arquivo.caminho;
                oitoGiB.push_back(std::move(arquivo));
            }
        }
        tempoDoMotor(doMotor, oitoGiB);
        const double picoDe8GiB = picoMiB();

        const auto pequenos = criar(locais, "p", arquivosPequenos, tamanhoPequeno);
        const double curlPequenos =
            tempoDoCurl(daReferencia, pequenos, 8, rascunho.caminho() / "pequenos.curl");
        const double motorPequenos = tempoDoMotor(doMotor, pequenos);

        std::printf("envio-grandes-razao: %.2f\n", curlGrandes / motorGrandes);
        std::printf("envio-pequenos-razao: %.2f\n", curlPequenos / motorPequenos);
        std::printf("envio-memoria-diferenca-mib: %.1f\n", picoDe8GiB - picoDe2GiB);
        std::printf("envio-memoria-pico-mib: %.1f\n", picoDe8GiB);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_envio: %s\n", erro.what());
        return 1;
    }
}
