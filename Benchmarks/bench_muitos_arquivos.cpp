// Uploads a folder of many tiny files the way a drop on the panel does, twice over, with
// fesk-drive-local in another process (keeping sizes and checksums only):
// - the application model alone, in a process of its own, so its peak resident size is the
//   client's alone; that process also reads its resident size 10 s after the end with the done
//   screen still open, where the heap's free pages are not given back;
// - the application itself as a user runs it, on an X server and a session bus of its own: a
//   first launch shows the panel, a second launch hands it the folder, and the peak (VmHWM) and
//   the resident size 10 s after the end, with the done screen open, are read from its /proc.
//   The same folder is then handed over again, every file already held, and the peak of that
//   second upload alone is read the same way (the peak set back to the resident size first).
// rclone copies the same tree to a local folder in the same run, for the ratios.
// FESK_MUITOS_ARQUIVOS lists other sizes ("20000" or "20000,100000"); by default 100,000 and
// 1,000,000 files, in sub-folders of 1,000. FESK_MUITOS_ARQUIVOS_ONDE=modelo or =aplicativo
// measures only one of the two clients.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AmbienteFalso.h"
#include "BarramentoPrivado.h"
#include "CasaTemporaria.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/Formato.h"
#include "FeskNotch/App/InstanciaUnica.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"
#include "ServicoEmProcesso.h"
#include "TelaVirtual.h"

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

// A line of the application's /proc status, in MiB ("VmHWM", "VmRSS").
double doStatus(pid_t processo, const std::string& campo) {
    std::ifstream status("/proc/" + std::to_string(processo) + "/status");
    for (std::string linha; std::getline(status, linha);) {
        if (!linha.starts_with(campo + ":")) continue;
        return std::stod(linha.substr(campo.size() + 1)) / 1024.0;
    }
    throw std::runtime_error("o aplicativo saiu");
}

// The application's saved queue: the unfinished items, an item the upload failed among them.
nlohmann::json filaGuardada() {
    const auto dados = FeskNotch::Ajustes::padrao().dados("fila");
    const auto fila = nlohmann::json::parse(dados.value_or("[]"), nullptr, false);
    return fila.is_array() ? fila : nlohmann::json::array();
}

// Hands the folder to the running application through a second launch, as a user's file manager
// does, and waits for the upload's end: the item leaves the saved queue once it is verified, and
// stays there, with its reason, when it fails. Seconds from the launch to the end.
double entregarEEsperar(const fs::path& arvore, pid_t aplicativo) {
    const auto inicio = std::chrono::steady_clock::now();
    executar({FESK_APP, arvore.string()});
    bool entrou = false;
    for (;;) {
        const auto fila = filaGuardada();
        if (!fila.empty()) entrou = true;
        for (const auto& item : fila) {
            if (item.value("pausado", false))
                throw std::runtime_error("o envio parou: " + item.dump());
        }
        if (entrou && fila.empty()) break;
        if (terminou(aplicativo)) throw std::runtime_error("o aplicativo saiu");
        if (std::chrono::steady_clock::now() - inicio > std::chrono::hours(4))
            throw std::runtime_error("o envio não terminou a tempo");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

struct NoAplicativo {
    double segundos = 0;
    double picoMiB = 0;
    double depoisMiB = 0;
    double deNovoSegundos = 0;
    double deNovoPicoMiB = 0;
};

// The application itself: its own X server, session bus and home, signed in to the service.
NoAplicativo medirNoAplicativo(const fs::path& arvore, const std::string& base,
                               std::int64_t arquivos) {
    const FeskTestes::TelaVirtual tela;
    const FeskTestes::BarramentoPrivado barramento;
    const FeskTestes::CasaTemporaria casa;
    FeskNotch::Ajustes::padrao().definirTexto("servidor", base);
    FeskNotch::Ajustes::chave(std::string(chave));
    setenv("DISPLAY", tela.display().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", barramento.endereco().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");

    const pid_t aplicativo = iniciar({FESK_APP});
    NoAplicativo medida;
    try {
        // Ready once it owns its name: a later launch hands its files over.
        const QString nome =
            FeskNotch::InstanciaUnica::nome(FeskNotch::Ajustes::padrao().arquivo());
        const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!barramento.temDono(nome)) {
            if (std::chrono::steady_clock::now() > limite)
                throw std::runtime_error("o aplicativo não abriu");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        medida.segundos = entregarEEsperar(arvore, aplicativo);
        std::this_thread::sleep_for(std::chrono::duration<double>(esperaDepoisDoFim));
        medida.picoMiB = doStatus(aplicativo, "VmHWM");
        medida.depoisMiB = doStatus(aplicativo, "VmRSS");

        // The same folder again: everything is held. Its own peak, from the resident size on.
        std::ofstream(("/proc/" + std::to_string(aplicativo) + "/clear_refs").c_str()) << "5\n";
        medida.deNovoSegundos = entregarEEsperar(arvore, aplicativo);
        medida.deNovoPicoMiB = doStatus(aplicativo, "VmHWM");
    } catch (...) {
        parar(aplicativo);
        throw;
    }
    parar(aplicativo);

    // What the service holds: every file, complete.
    const FeskCore::DriveAPI api(FeskCore::Url::ler(base).value(), chave,
                                 FeskCore::DriveAPI::sessaoSemCache());
    std::int64_t prontos = 0;
    for (const auto& backup : api.backups("", true)) {
        if (backup.name != arvore.filename().string()) continue;
        for (const auto& guardado : api.inventario(backup.id, ""))
            prontos += guardado.status == "ready" ? 1 : 0;
    }
    if (prontos != arquivos)
        throw std::runtime_error("o serviço guarda " + std::to_string(prontos) + " arquivos");
    return medida;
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
    const Medida referencia = rclone(arvore, rascunho.caminho());
    const std::string nome = "pasta-" + std::to_string(arquivos);
    const auto figura = [&](const std::string& qual, double valor) {
        std::printf("%s-%s: %.2f\n", nome.c_str(), qual.c_str(), valor);
        std::fflush(stdout);
    };
    figura("rclone-segundos", referencia.segundos);
    figura("rclone-pico-mib", referencia.picoMiB);

    const char* onde = std::getenv("FESK_MUITOS_ARQUIVOS_ONDE");
    if (!onde || std::string(onde) == "modelo") {
        Medida cliente;
        {
            ServicoEmProcesso servico(rascunho.caminho() / "servico-modelo", {"--sumidouro"});
            cliente = medirProcesso({proprio, "--enviar", arvore.string(), servico.base()});
        }
        double tempo = 0, depois = 0;
        std::istringstream saida(cliente.saida);
        saida >> tempo >> depois;
        const std::string esperado =
            "Os " + FeskCore::Formato::numero(arquivos) + " arquivos batem";
        if (cliente.saida.find(esperado) == std::string::npos)
            throw std::runtime_error("o envio não conferiu todos os arquivos: " + cliente.saida);
        figura("segundos", tempo);
        figura("pico-mib", cliente.picoMiB);
        figura("depois-mib", depois);
        figura("tempo-razao-rclone", tempo / referencia.segundos);
        figura("pico-razao-rclone", cliente.picoMiB / referencia.picoMiB);
    }
    if (!onde || std::string(onde) == "aplicativo") {
        ServicoEmProcesso servico(rascunho.caminho() / "servico-aplicativo", {"--sumidouro"});
        const NoAplicativo aplicativo = medirNoAplicativo(arvore, servico.base(), arquivos);
        figura("aplicativo-segundos", aplicativo.segundos);
        figura("aplicativo-pico-mib", aplicativo.picoMiB);
        figura("aplicativo-depois-mib", aplicativo.depoisMiB);
        figura("aplicativo-de-novo-segundos", aplicativo.deNovoSegundos);
        figura("aplicativo-de-novo-pico-mib", aplicativo.deNovoPicoMiB);
        figura("aplicativo-tempo-razao-rclone", aplicativo.segundos / referencia.segundos);
        figura("aplicativo-pico-razao-rclone", aplicativo.picoMiB / referencia.picoMiB);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--enviar") return enviarNoFilho(argv[2], argv[3]);
        // The session bus the application measurement asks who owns a name on.
        QCoreApplication aplicativo(argc, argv);
        const std::string proprio = fs::canonical("/proc/self/exe").string();
        for (const std::int64_t arquivos : tamanhos())
            medir(proprio, arquivos);
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_muitos_arquivos: %s\n", erro.what());
        return 1;
    }
}
