// Times a folder scan against find(1) listing the size and modification time of every file of
// the same tree.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "FeskCore/Varredura.h"

namespace fs = std::filesystem;

namespace {

constexpr int pastas = 1000;
constexpr int arquivosPorPasta = 100;
constexpr int rodadas = 3;

fs::path criarArvore() {
    std::string modelo = (fs::temp_directory_path() / "fesk-bench-varredura-XXXXXX").string();
    if (!mkdtemp(modelo.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const fs::path raiz = modelo;
    for (int p = 0; p < pastas; ++p) {
        const auto pasta = raiz / ("DCIM/" + std::to_string(100 + p) + "CANON");
        fs::create_directories(pasta);
        for (int a = 0; a < arquivosPorPasta; ++a) {
            const auto nome = pasta / ("IMG_" + std::to_string(a) + (a % 3 == 0 ? ".CR3" : ".JPG"));
            const int fd = open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || write(fd, "x", 1) != 1) {
                std::perror("open");
                std::exit(1);
            }
            close(fd);
        }
    }
    return raiz;
}

double segundosDeCpu(const rusage& uso) {
    const auto segundos = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return segundos(uso.ru_utime) + segundos(uso.ru_stime);
}

// Best of the rounds, in seconds of processor time (user and system) spent by this process
// (RUSAGE_SELF) or by the children it waited for (RUSAGE_CHILDREN). Processor time rather than
// wall time: the machine is shared with builds, and the wall clock would time the scheduler.
double melhorTempo(int quem, const std::function<void()>& trabalho) {
    double melhor = 1e9;
    for (int i = 0; i < rodadas; ++i) {
        rusage antes, depois;
        getrusage(quem, &antes);
        trabalho();
        getrusage(quem, &depois);
        melhor = std::min(melhor, segundosDeCpu(depois) - segundosDeCpu(antes));
    }
    return melhor;
}

}  // namespace

int main() {
    const auto raiz = criarArvore();
    const double total = pastas * arquivosPorPasta;
    const std::string find = "find '" + raiz.string() + "' -type f -printf '%s %T@\\n' > /dev/null";

    // Warm the cache for both.
    if (std::system(find.c_str()) != 0) return 1;
    std::size_t encontrados = FeskCore::Varredura::examinar(raiz, {}).arquivos.size();

    const double tempoVarredura = melhorTempo(RUSAGE_SELF, [&] {
        encontrados = FeskCore::Varredura::examinar(raiz, {}).arquivos.size();
    });
    const double tempoFind = melhorTempo(RUSAGE_CHILDREN, [&] {
        if (std::system(find.c_str()) != 0) std::exit(1);
    });
    fs::remove_all(raiz);
    if (encontrados != static_cast<std::size_t>(total)) {
        std::fprintf(stderr, "a varredura achou %zu arquivos\n", encontrados);
        return 1;
    }

    std::printf("varredura-arquivos-por-segundo: %.0f\n", total / tempoVarredura);
    std::printf("find-arquivos-por-segundo: %.0f\n", total / tempoFind);
    std::printf("varredura-razao: %.2f\n", tempoFind / tempoVarredura);
    return 0;
}
