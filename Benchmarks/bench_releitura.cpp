// Times the re-read (Conferencia::reler, 3 files at a time) against md5sum run 3 at a time by
// xargs over the same files, from the page cache and from the disk.
// Total size in MiB: the first argument or FESK_RELEITURA_MIB, 2048 when neither is given.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "FeskCore/Conferencia.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"

namespace {

using namespace FeskCore;

constexpr int arquivos = 16;
constexpr int juntos = 3;
constexpr int rodadas = 3;

std::int64_t totalMiB(int argc, char** argv) {
    const char* texto = argc > 1 ? argv[1] : std::getenv("FESK_RELEITURA_MIB");
    const std::int64_t valor = texto ? std::strtoll(texto, nullptr, 10) : 2048;
    if (valor < arquivos) throw std::runtime_error("tamanho total abaixo de 1 MiB por arquivo");
    return valor;
}

// Drops the files' pages from the page cache (they were written back already).
void esfriar(const std::vector<ArquivoLocal>& lista) {
    for (const auto& arquivo : lista) {
        const int descritor = ::open(arquivo.url.c_str(), O_RDONLY | O_CLOEXEC);
        if (descritor < 0) throw std::system_error(errno, std::generic_category(), "open");
        ::fdatasync(descritor);
        ::posix_fadvise(descritor, 0, 0, POSIX_FADV_DONTNEED);
        ::close(descritor);
    }
}

// md5sum over the files listed (NUL-separated) in `lista`, `juntos` at a time; path -> digest.
std::map<std::string, std::string> md5sumEmParalelo(const std::filesystem::path& lista,
                                                    const std::filesystem::path& saida) {
    executar({"xargs", "-0", "-n1", "-P" + std::to_string(juntos), "md5sum"}, saida, lista);

    std::map<std::string, std::string> digests;
    std::ifstream entrada(saida);
    for (std::string linha; std::getline(entrada, linha);) {
        if (linha.size() > 34) digests[linha.substr(34)] = linha.substr(0, 32);
    }
    return digests;
}

struct Vazoes {
    double nossa = 0;
    double referencia = 0;
};

// Best MiB per second of each side over the rounds, the sides taking turns.
Vazoes medir(const std::vector<ArquivoLocal>& lista,
             const std::vector<DriveAPI::Guardado>& inventario, std::int64_t mib,
             const std::filesystem::path& listaDoXargs, const std::filesystem::path& saida,
             bool frio) {
    Vazoes melhores;
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        if (frio) esfriar(lista);
        ListaDeArquivos ruins;
        const double nossa =
            segundos([&] { ruins = Conferencia::reler(lista, inventario, juntos); });
        if (!ruins.empty()) throw std::runtime_error("a releitura achou arquivos diferentes");
        if (frio) esfriar(lista);
        std::map<std::string, std::string> digests;
        const double referencia =
            segundos([&] { digests = md5sumEmParalelo(listaDoXargs, saida); });
        if (digests.size() != lista.size()) throw std::runtime_error("md5sum não leu todos");
        melhores.nossa = std::max(melhores.nossa, static_cast<double>(mib) / nossa);
        melhores.referencia = std::max(melhores.referencia, static_cast<double>(mib) / referencia);
    }
    return melhores;
}

double cargaMedia() {
    double carga = 0;
    std::ifstream("/proc/loadavg") >> carga;
    return carga;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::int64_t mib = totalMiB(argc, argv);
        const std::int64_t tamanho = mib / arquivos * umMiB;
        const PastaDeMedicao pasta("releitura");
        std::vector<ArquivoLocal> lista;
        std::string nomes;
        for (int i = 0; i < arquivos; ++i) {
            const auto caminho = pasta.caminho() / ("f" + std::to_string(i) + ".bin");
            escreverArquivoDeMedicao(caminho, tamanho, static_cast<std::uint64_t>(i) + 1);
            lista.push_back({.url = caminho, .caminho = caminho.filename(), .tamanho = tamanho});
            nomes += caminho.string() + '\0';
        }
        const auto listaDoXargs = pasta.caminho() / "lista";
        const auto saida = pasta.caminho() / "md5sum.txt";
        std::ofstream(listaDoXargs, std::ios::binary) << nomes;

        // The reference's digests make the inventory, so every file must come out good.
        const auto digests = md5sumEmParalelo(listaDoXargs, saida);
        std::vector<DriveAPI::Guardado> inventario;
        for (const auto& arquivo : lista) {
            inventario.push_back({.path = arquivo.caminho,
                                  .size = tamanho,
                                  .status = "ready",
                                  .checksum = digests.at(arquivo.url.string())});
        }
        const std::int64_t medido = tamanho / umMiB * arquivos;
        const Vazoes quente = medir(lista, inventario, medido, listaDoXargs, saida, false);
        const Vazoes fria = medir(lista, inventario, medido, listaDoXargs, saida, true);

        std::printf("releitura-mib: %lld\n", static_cast<long long>(medido));
        std::printf("releitura-carga-media: %.1f\n", cargaMedia());
        std::printf("releitura-quente-mib-por-segundo: %.0f\n", quente.nossa);
        std::printf("md5sum-quente-mib-por-segundo: %.0f\n", quente.referencia);
        std::printf("releitura-quente-razao: %.2f\n", quente.nossa / quente.referencia);
        std::printf("releitura-fria-mib-por-segundo: %.0f\n", fria.nossa);
        std::printf("md5sum-fria-mib-por-segundo: %.0f\n", fria.referencia);
        std::printf("releitura-fria-razao: %.2f\n", fria.nossa / fria.referencia);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_releitura: %s\n", erro.what());
        return 1;
    }
}
