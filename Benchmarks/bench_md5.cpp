// Times MD5::arquivo against md5sum over the same 1 GiB file held in the page cache.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "FeskCore/MD5.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t tamanhoArquivo = 1024 * MiB;
constexpr std::int64_t pedaco = 8 * MiB;
constexpr int rodadas = 3;

// The digest md5sum prints for the file; its output goes through `saida`.
std::string md5sum(const std::filesystem::path& caminho, const std::filesystem::path& saida) {
    executar({"md5sum", caminho.string()}, saida);
    std::string linha;
    std::getline(std::ifstream(saida), linha);
    if (linha.size() < 32) throw std::runtime_error("md5sum falhou");
    return linha.substr(0, 32);
}

// Best MiB per second over the rounds; every round must give the same digest.
double melhorVazao(const std::function<std::string()>& calcular, std::string& digest) {
    double melhor = 0;
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        std::string resultado;
        const double tempo = segundos([&] { resultado = calcular(); });
        if (!digest.empty() && resultado != digest) {
            throw std::runtime_error("digests diferentes: " + digest + " e " + resultado);
        }
        digest = resultado;
        melhor = std::max(melhor, static_cast<double>(tamanhoArquivo / MiB) / tempo);
    }
    return melhor;
}

}  // namespace

int main() {
    try {
        const PastaDeMedicao pasta("md5");
        const auto caminho = pasta.caminho() / "um-gib.bin";
        escreverArquivoDeMedicao(caminho, tamanhoArquivo, 0);
        // Warm the page cache so both sides hash from memory.
        std::string digest = FeskCore::MD5::arquivo(caminho, pedaco);

        const double nosso =
            melhorVazao([&] { return FeskCore::MD5::arquivo(caminho, pedaco); }, digest);
        const double referencia =
            melhorVazao([&] { return md5sum(caminho, pasta.caminho() / "md5sum.txt"); }, digest);

        std::printf("md5-mib-por-segundo: %.0f\n", nosso);
        std::printf("md5sum-mib-por-segundo: %.0f\n", referencia);
        std::printf("md5-razao: %.2f\n", nosso / referencia);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_md5: %s\n", erro.what());
        return 1;
    }
}
