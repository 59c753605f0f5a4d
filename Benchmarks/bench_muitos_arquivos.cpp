// Uploads a folder of many tiny files the way a drop on the panel does: the application model
// scans it, makes its backup folder, reads the service's inventory, uploads with the engine and
// verifies against the inventory, with fesk-drive-local in another process (keeping sizes and
// checksums only). The model runs in a process of its own, so its peak resident size is the
// client's alone; that process also reads its resident size 10 s after the end with the done
// screen still open, where the heap's free pages are not given back. rclone copies the same tree
// to a local folder in the same run, for the ratios.
// FESK_MUITOS_ARQUIVOS lists other sizes ("20000" or "20000,100000"); by default 100,000 and
// 1,000,000 files, in sub-folders of 1,000.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"
#include "ServicoEmProcesso.h"

namespace {

namespace fs = std::filesystem;
using FeskNotch::Tela;

constexpr const char* chave = "fsk_chave-de-teste";
constexpr std::int64_t arquivosPorPasta = 1000;
constexpr double esperaDepoisDoFim = 10;

std::vector<std::int64_t> tamanhos() {
    const char* texto = std::getenv("FESK_MUITOS_ARQUIVOS");
    if (!texto) return {100'000, 1'000'000};
    std::vector<std::int64_t> lista;
    std::stringstream pedacos(texto);
    for (std::string pedaco; std::getline(pedacos, pedaco, ',');)
        lista.push_back(std::stoll(pedaco));
    return lista;
}

// `arquivos` files of a few bytes each, in sub-folders of arquivosPorPasta.
void criarArvore(const fs::path& raiz, std::int64_t arquivos) {
    char nome[64];
    for (std::int64_t i = 0; i < arquivos; ++i) {
        const fs::path pasta = raiz / ("pasta-" + std::to_string(i / arquivosPorPasta));
        if (i % arquivosPorPasta == 0) fs::create_directories(pasta);
        std::snprintf(nome, sizeof nome, "arquivo-%07lld.txt", static_cast<long long>(i));
        const std::string conteudo = "arquivo " + std::to_string(i) + "\n";
        const int fd = open((pasta / nome).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool escrito = fd >= 0 && write(fd, conteudo.data(), conteudo.size()) ==
                                            static_cast<ssize_t>(conteudo.size());
        if (fd >= 0) close(fd);
        if (!escrito)
            throw std::runtime_error("não foi possível escrever " + (pasta / nome).string());
    }
}

double residenteMiB() {
    std::ifstream estado("/proc/self/statm");
    long paginas = 0, residentes = 0;
    estado >> paginas >> residentes;
    return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / umMiB;
}

// Runs the event loop until `pronto` holds; throws after `limite`.
void rodarAte(const std::function<bool()>& pronto, std::chrono::seconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!pronto()) {
        if (std::chrono::steady_clock::now() > fim)
            throw std::runtime_error("o envio não terminou a tempo");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// The client, in its own process: drops the folder on the model as the panel does and waits for
// the done screen. Prints "<seconds from the drop to the done screen> <resident MiB 10 s later>",
// then the done screen's text on the next line.
int enviarNoFilho(const fs::path& pasta, const std::string& base) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char nome[] = "bench_muitos_arquivos";
    char* argv[] = {nome, nullptr};
    QGuiApplication aplicativo(argc, argv);
    FeskTestes::CasaTemporaria casa;
    FeskNotch::Ajustes::padrao().definirTexto("servidor", base);
    FeskNotch::Ajustes::chave(std::string(chave));

    // The real schedule, so the progress clock ticks as in the application; the desktop's
    // ports are stand-ins.
    FeskNotch::AgendaDoQt agenda;
    FeskTestes::AmbienteFalso falso;
    FeskNotch::Ambiente ambiente{.agenda = agenda,
                                 .notificacoes = falso.notificacoes,
                                 .energia = falso.energia,
                                 .volumes = falso.volumes,
                                 .rede = falso.rede,
                                 .revelador = falso.revelador,
                                 .perguntas = falso.perguntas,
                                 .atualizacoes = falso.atualizacoes,
                                 .encerrar = [] {}};
    FeskNotch::Geometria geometria;
    FeskNotch::Modelo modelo(geometria, ambiente);
    modelo.temChave(true);

    // An item waiting to try again after a silent service is still under way, as in the panel.
    const auto parado = [&] {
        return modelo.tela() == Tela::feito ||
               std::none_of(modelo.itens().begin(), modelo.itens().end(),
                            [](const FeskNotch::ItemFila& item) {
                                return item.estado.trabalhando() ||
                                       item.estado.caso() == FeskNotch::ItemFila::Estado::esperando;
                            });
    };
    const double tempo = segundos([&] {
        modelo.receber({FeskNotch::CaminhoLocal::paraUrl(pasta)});
        rodarAte(parado, std::chrono::hours(4));
    });
    if (modelo.tela() != Tela::feito) {
        for (const auto& item : modelo.itens())
            std::fprintf(stderr, "%s: %s\n", item.nome.c_str(), item.motivo.value_or("").c_str());
        return 1;
    }
    const auto depois =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(esperaDepoisDoFim);
    rodarAte([&] { return std::chrono::steady_clock::now() > depois; }, std::chrono::minutes(1));
    if (modelo.tela() != Tela::feito) throw std::runtime_error("a tela de concluído fechou");
    std::printf("%.3f %.1f\n%s\n", tempo, residenteMiB(), modelo.feitoTexto().c_str());
    return 0;
}

// rclone copies the tree to a local folder, 8 files at a time as the client sends them. Its
// WebDAV client waits 10 ms between calls, so over HTTP it would time its own pacing.
Medida rclone(const fs::path& arvore, const fs::path& rascunho) {
    return medirProcesso({"rclone", "copy", arvore.string(), (rascunho / "rclone").string(),
                          "--transfers", "8", "--checkers", "8", "--config",
                          (rascunho / "rclone.conf").string(), "-q"});
}

void medir(const std::string& proprio, std::int64_t arquivos) {
    const PastaDeMedicao rascunho("muitos-arquivos");
    const fs::path arvore = rascunho.caminho() / "Pasta";
    criarArvore(arvore, arquivos);

    Medida cliente;
    {
        ServicoEmProcesso servico(rascunho.caminho() / "servico", {"--sumidouro"});
        cliente = medirProcesso({proprio, "--enviar", arvore.string(), servico.base()});
    }
    double tempo = 0, depois = 0;
    std::istringstream saida(cliente.saida);
    saida >> tempo >> depois;
    const std::string esperado = "Os " + FeskCore::Formato::numero(arquivos) + " arquivos batem";
    if (cliente.saida.find(esperado) == std::string::npos)
        throw std::runtime_error("o envio não conferiu todos os arquivos: " + cliente.saida);

    const Medida referencia = rclone(arvore, rascunho.caminho());
    const std::string nome = "pasta-" + std::to_string(arquivos);
    std::printf("%s-segundos: %.1f\n", nome.c_str(), tempo);
    std::printf("%s-pico-mib: %.1f\n", nome.c_str(), cliente.picoMiB);
    std::printf("%s-depois-mib: %.1f\n", nome.c_str(), depois);
    std::printf("%s-rclone-segundos: %.1f\n", nome.c_str(), referencia.segundos);
    std::printf("%s-rclone-pico-mib: %.1f\n", nome.c_str(), referencia.picoMiB);
    std::printf("%s-tempo-razao-rclone: %.2f\n", nome.c_str(), tempo / referencia.segundos);
    std::printf("%s-pico-razao-rclone: %.2f\n", nome.c_str(), cliente.picoMiB / referencia.picoMiB);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--enviar") return enviarNoFilho(argv[2], argv[3]);
        const std::string proprio = fs::canonical("/proc/self/exe").string();
        for (const std::int64_t arquivos : tamanhos())
            medir(proprio, arquivos);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_muitos_arquivos: %s\n", erro.what());
        return 1;
    }
}
