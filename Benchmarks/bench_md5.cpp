// Times MD5::arquivo against md5sum over the same 1 GiB file held in the page cache.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "PastaDeMedicao.h"

extern char** environ;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t tamanhoArquivo = 1024 * MiB;
constexpr std::int64_t pedaco = 8 * MiB;
constexpr int rodadas = 3;

// The digest md5sum prints for the file.
std::string md5sum(const std::filesystem::path& caminho) {
    int canal[2];
    if (pipe(canal) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    posix_spawn_file_actions_addclose(&acoes, canal[1]);
    std::string programa = "md5sum";
    std::string arquivo = caminho.string();
    char* argumentos[] = {programa.data(), arquivo.data(), nullptr};
    pid_t filho = 0;
    const int erro = posix_spawnp(&filho, "md5sum", &acoes, nullptr, argumentos, environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[1]);
    if (erro != 0) {
        close(canal[0]);
        throw std::system_error(erro, std::generic_category(), "md5sum");
    }
    std::string saida;
    char pedacoSaida[256];
    for (ssize_t lidos; (lidos = read(canal[0], pedacoSaida, sizeof pedacoSaida)) != 0;) {
        if (lidos > 0)
            saida.append(pedacoSaida, static_cast<std::size_t>(lidos));
        else if (errno != EINTR)
            break;
    }
    close(canal[0]);
    int situacao = 0;
    waitpid(filho, &situacao, 0);
    if (!WIFEXITED(situacao) || WEXITSTATUS(situacao) != 0 || saida.size() < 32) {
        throw std::runtime_error("md5sum falhou");
    }
    return saida.substr(0, 32);
}

// Best MiB per second over the rounds; every round must give the same digest.
double melhorVazao(const std::function<std::string()>& calcular, std::string& digest) {
    double melhor = 0;
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        const auto inicio = std::chrono::steady_clock::now();
        const std::string resultado = calcular();
        const std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
        if (!digest.empty() && resultado != digest) {
            throw std::runtime_error("digests diferentes: " + digest + " e " + resultado);
        }
        digest = resultado;
        melhor = std::max(melhor, static_cast<double>(tamanhoArquivo / MiB) / segundos.count());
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
        const double referencia = melhorVazao([&] { return md5sum(caminho); }, digest);

        std::printf("md5-mib-por-segundo: %.0f\n", nosso);
        std::printf("md5sum-mib-por-segundo: %.0f\n", referencia);
        std::printf("md5-razao: %.2f\n", nosso / referencia);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_md5: %s\n", erro.what());
        return 1;
    }
}
