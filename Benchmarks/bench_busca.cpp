// The backup search at the size of a large account: an index of 250,000 backups and 250,000
// sub-folders with names of several words, accents and mixed case. Times the preparation of the
// search structure and its memory, each keystroke of a typing session through the model, and how
// long the model's main thread is held while it takes in that index and a service list of
// 250,000 rows, both over HTTP from fesk-drive-local. Python folds and scans the same names as
// the reference. FESK_BUSCA_ENTRADAS sets another number of backups (and as many sub-folders).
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
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskCore/BuscaLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "Medicao.h"
#include "ServicoLocal.h"

namespace {

using FeskCore::DriveAPI;
namespace fs = std::filesystem;

constexpr const char* chave = "fsk_chave-de-teste";

std::size_t entradas() {
    const char* texto = std::getenv("FESK_BUSCA_ENTRADAS");
    return texto ? std::strtoull(texto, nullptr, 10) : 250000;
}

// Words people give backups and folders, accents and case as typed.
const std::vector<std::string> palavras = {
    "Férias",    "fotos",     "Trabalho",  "ANIVERSÁRIO",   "casamento", "Documentos", "Música",
    "vídeos",    "Viagem",    "São Paulo", "praia",         "Natal",     "Escola",     "projeto",
    "Relatório", "Orçamento", "Câmera",    "cartão",        "Ação",      "inverno",    "Verão",
    "Reunião",   "Família",   "João",      "Márcia",        "coração",   "Álbum",      "Backup",
    "MacBook",   "Bahia",     "Gramado",   "Straße",        "Noël",      "Zoë",        "Kraków",
    "Ñandú",     "Açúcar",    "Contrato",  "Notas Fiscais", "Imposto",   "Receitas",   "Mudança"};
const std::vector<std::string> pastas = {"DCIM",   "100CANON",      "Fotos",      "Viagem à Bahia",
                                         "Vídeos", "RAW",           "Exportadas", "Edição",
                                         "Notas",  "Projeto Final", "Capítulo",   "Música",
                                         "Áudio",  "Scans",         "Orçamentos", "Contratos",
                                         "Cópias", "Apresentação",  "Rascunhos",  "Entregues"};

class Gerador {
public:
    std::string id() {
        static constexpr char hex[] = "0123456789abcdef";
        std::string texto = "fld_";
        for (int i = 0; i < 16; ++i)
            texto += hex[aleatorio_() % 16];
        return texto;
    }
    std::string nome() {
        std::string texto = escolher(palavras);
        for (auto n = aleatorio_() % 3; n > 0; --n)
            texto += (aleatorio_() % 4 == 0 ? " - " : " ") + escolher(palavras);
        if (aleatorio_() % 2 == 0) texto += " " + std::to_string(2015 + aleatorio_() % 10);
        if (aleatorio_() % 8 == 0) texto += " (" + std::to_string(2 + aleatorio_() % 5) + ")";
        return texto;
    }
    std::string caminho() {
        std::string texto;
        for (auto n = 1 + aleatorio_() % 5; n > 0; --n) {
            if (!texto.empty()) texto += '/';
            texto += aleatorio_() % 3 == 0 ? "Dia " + std::to_string(1 + aleatorio_() % 31)
                                           : escolher(pastas);
        }
        if (aleatorio_() % 10 == 0) texto += '/';
        return texto;
    }
    std::uint64_t ate(std::uint64_t limite) { return aleatorio_() % limite; }

private:
    const std::string& escolher(const std::vector<std::string>& lista) {
        return lista[aleatorio_() % lista.size()];
    }
    std::mt19937_64 aleatorio_{20240501};
};

DriveAPI::Indice gerarIndice(std::size_t quantos) {
    Gerador gerador;
    DriveAPI::Indice indice{"v1", {}, {}};
    indice.backups.reserve(quantos);
    indice.dirs.reserve(quantos);
    for (std::size_t i = 0; i < quantos; ++i) {
        indice.backups.push_back(
            {gerador.id(), gerador.nome(), static_cast<std::int64_t>(gerador.ate(1ULL << 36)),
             gerador.ate(100) == 0 ? 0 : 1 + static_cast<std::int64_t>(gerador.ate(5000)),
             1.6e12 + static_cast<double>(gerador.ate(1ULL << 36)), gerador.ate(100) == 0});
    }
    for (std::size_t i = 0; i < quantos; ++i) {
        indice.dirs.push_back({indice.backups[gerador.ate(quantos)].id, gerador.caminho(),
                               1 + static_cast<std::int64_t>(gerador.ate(900)),
                               static_cast<std::int64_t>(gerador.ate(1ULL << 32))});
    }
    return indice;
}

// Heap bytes of the index's records and of the strings too long to sit inside them.
std::size_t bytesDoIndice(const DriveAPI::Indice& indice) {
    const auto texto = [](const std::string& s) { return s.size() > 15 ? s.capacity() + 1 : 0; };
    std::size_t soma = indice.backups.capacity() * sizeof(DriveAPI::Indice::Pasta) +
                       indice.dirs.capacity() * sizeof(DriveAPI::Indice::Sub);
    for (const auto& pasta : indice.backups)
        soma += texto(pasta.id) + texto(pasta.name);
    for (const auto& sub : indice.dirs)
        soma += texto(sub.f) + texto(sub.p);
    return soma;
}

// The service's "backups" answer listing every backup of the index.
std::string corpoDosBackups(const DriveAPI::Indice& indice) {
    std::string corpo = R"({"backups":[)";
    for (const auto& pasta : indice.backups) {
        if (corpo.back() != '[') corpo += ',';
        corpo += nlohmann::json{{"id", pasta.id},
                                {"name", pasta.name},
                                {"size", pasta.size},
                                {"files", std::max<std::int64_t>(pasta.files, 1)},
                                {"at", pasta.at}}
                     .dump();
    }
    return corpo + "]}";
}

// A typing session: words typed one character at a time, their second half deleted and typed
// again, then cleared at once; terms that match much ("a"), little ("kraków") and nothing
// ("xyzw").
std::vector<std::string> teclas() {
    std::vector<std::string> termos{""};
    const auto digitar = [&](const std::string& texto) {
        std::string termo = termos.back();
        for (std::size_t i = 0; i < texto.size();) {
            std::size_t n = 1;
            while (i + n < texto.size() && (texto[i + n] & 0xC0) == 0x80)
                ++n;
            termo += texto.substr(i, n);
            termos.push_back(termo);
            i += n;
        }
    };
    const auto apagar = [&](std::size_t caracteres) {
        std::string termo = termos.back();
        for (; caracteres > 0 && !termo.empty(); --caracteres) {
            while ((termo.back() & 0xC0) == 0x80)
                termo.pop_back();
            termo.pop_back();
            termos.push_back(termo);
        }
    };
    for (const std::string palavra :
         {"férias", "ferias 2019", "fim de semana", "relatorio", "xyzw", "a", "DCIM", "kraków",
          "viagem à bahia", "coraçao", "straße", "Dia 3", "capítulo", "NOËL", "joão márcia"}) {
        digitar(palavra);
        apagar(palavra.size() / 4 + 1);
        digitar(palavra.substr(termos.back().size()));
        termos.push_back("");
    }
    return termos;
}

double percentil(std::vector<double> valores, double fracao) {
    std::sort(valores.begin(), valores.end());
    return valores[static_cast<std::size_t>(fracao * static_cast<double>(valores.size() - 1))];
}

// Runs the event loop until `pronto` holds; the longest single turn of the loop in seconds.
double maiorTurno(const std::function<bool()>& pronto) {
    double maior = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!pronto()) {
        if (std::chrono::steady_clock::now() > limite)
            throw std::runtime_error("o modelo não terminou em 5 minutos");
        maior = std::max(maior, segundos([] { QCoreApplication::processEvents(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return maior;
}

// The model, with what it keeps to itself for tests.
class ModeloMedido : public FeskNotch::Modelo {
public:
    using Modelo::atualizandoIndice;
    using Modelo::Modelo;
};

struct Python {
    double preparo = 0;
    double mediana = 0;
    double p95 = 0;
};

// Python folds the same names once (NFD, marks dropped, NFC, case folded, lower-cased) and, for
// each keystroke, scans them for the folded term up to the same 20 sub-folders and 30 backups.
Python referenciaPython(const DriveAPI::Indice& indice, const std::vector<std::string>& termos,
                        const fs::path& pasta) {
    const auto escrever = [&](const std::string& nome, const auto& linhas) {
        std::ofstream saida(pasta / nome, std::ios::binary);
        bool primeira = true;
        for (const auto& linha : linhas) {
            if (!primeira) saida << '\n';
            primeira = false;
            saida << linha;
        }
        return (pasta / nome).string();
    };
    std::vector<std::string> nomes, componentes;
    for (const auto& b : indice.backups)
        nomes.push_back(b.name);
    for (const auto& sub : indice.dirs) {
        std::string ultimo;
        std::stringstream pedacos(sub.p);
        for (std::string pedaco; std::getline(pedacos, pedaco, '/');)
            if (!pedaco.empty()) ultimo = pedaco;
        componentes.push_back(ultimo.empty() ? sub.p : ultimo);
    }
    const std::string script = R"(
import statistics, sys, time, unicodedata
def dobrar(t):
    d = unicodedata.normalize('NFD', t)
    d = ''.join(c for c in d if unicodedata.category(c) != 'Mn')
    return unicodedata.normalize('NFC', d).casefold().lower()
def ler(nome):
    return open(nome, encoding='utf-8').read().split('\n')
nomes, componentes, termos = ler(sys.argv[1]), ler(sys.argv[2]), ler(sys.argv[3])
inicio = time.perf_counter()
nomes = [dobrar(n) for n in nomes]
componentes = [dobrar(c) for c in componentes]
preparo = time.perf_counter() - inicio
tempos = []
for termo in termos:
    inicio = time.perf_counter()
    t = dobrar(termo.strip(' \t'))
    if t:
        achados = []
        for i, c in enumerate(componentes):
            if t in c:
                achados.append(i)
                if len(achados) == 20: break
        linhas = []
        for i, n in enumerate(nomes):
            if t in n:
                linhas.append(i)
                if len(linhas) == 30: break
    tempos.append(time.perf_counter() - inicio)
tempos.sort()
print(preparo, statistics.median(tempos), tempos[int(0.95 * (len(tempos) - 1))])
)";
    executar({"python3", "-c", script, escrever("nomes.txt", nomes),
              escrever("componentes.txt", componentes), escrever("termos.txt", termos)},
             pasta / "python.txt");
    Python python;
    std::ifstream(pasta / "python.txt") >> python.preparo >> python.mediana >> python.p95;
    return python;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication aplicativo(argc, argv);
    const std::size_t quantos = entradas();
    const auto indice = std::make_shared<const DriveAPI::Indice>(gerarIndice(quantos));
    const auto termos = teclas();

    // The structure alone, as the refresh job builds it.
    std::unique_ptr<FeskCore::BuscaLocal::IndicePreparado> preparado;
    const double preparo = segundos(
        [&] { preparado = std::make_unique<FeskCore::BuscaLocal::IndicePreparado>(indice); });
    const double estrutura = static_cast<double>(preparado->bytes());
    const double doIndice = static_cast<double>(bytesDoIndice(*indice));
    preparado.reset();

    FeskTestes::CasaTemporaria casa;
    FeskTestes::ServicoLocal servico;
    FeskNotch::Ajustes::padrao().definirTexto("servidor", servico->base());
    FeskNotch::Ajustes::chave(std::string(chave));
    const std::string corpoDoIndice = FeskCore::para_json(*indice).dump();
    const std::string backups = corpoDosBackups(*indice);
    servico->programar({.rota = "step:backups", .vezes = 2, .corpo = backups});
    servico->programar({.rota = "step:index", .vezes = 1, .corpo = corpoDoIndice});

    FeskTestes::AmbienteFalso falso;
    FeskNotch::Geometria geometria;
    ModeloMedido modelo(geometria, falso.ambiente());
    modelo.temChave(true);

    // Without an index an empty term goes to the service, which lists every backup; then the
    // same list once more, replacing the one shown.
    std::vector<double> turnosDaLista;
    for (const char* antes : {"x", "y"}) {
        modelo.busca(antes);
        modelo.busca("");
        falso.agenda.avancar(0.25);
        const auto pedidos = servico->pedidos("step:backups").size();
        turnosDaLista.push_back(maiorTurno([&] {
            return servico->pedidos("step:backups").size() > pedidos && !modelo.buscando() &&
                   modelo.resultados().size() == indice->backups.size();
        }));
    }

    // The index refresh of the search screen's opening until the index is searched (its list
    // replacing the service's), then until its cache file is written.
    double turnoDoIndice = 0;
    const double indicePronto = segundos([&] {
        modelo.tela(FeskNotch::Tela::busca);
        // Past the opening's half second, in which the row count holds still.
        falso.agenda.avancar(0.5);
        turnoDoIndice = maiorTurno([&] { return !modelo.atualizandoIndice(); });
    });
    const fs::path cache = casa.cache() / "zuviz.fesk.notch" / "indice.json";
    turnoDoIndice = std::max(turnoDoIndice, maiorTurno([&] { return fs::exists(cache); }));
    if (modelo.resultados().size() >= indice->backups.size())
        throw std::runtime_error("o índice novo não foi buscado");

    std::vector<double> tempos;
    for (int rodada = 0; rodada < 3; ++rodada) {
        for (const auto& termo : termos) {
            tempos.push_back(segundos([&] { modelo.busca(termo); }));
            QCoreApplication::processEvents();
        }
    }

    // The panel collapses: the memory the service's lists left behind is given back.
    modelo.tela(FeskNotch::Tela::recolhido);
    const auto fimDaDevolucao = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    const double turnoDaDevolucao =
        maiorTurno([&] { return std::chrono::steady_clock::now() > fimDaDevolucao; });

    // Writing the cache file record by record, against a whole document tree of it.
    const double gravacao = segundos([&] { FeskNotch::Modelo::gravarIndice(*indice, "dono"); });
    const double gravacaoEmArvore = segundos([&] {
        const std::string bytes =
            nlohmann::json{{"dono", "dono"}, {"indice", FeskCore::para_json(*indice)}}.dump();
        std::ofstream(casa.cache() / "arvore.json", std::ios::binary) << bytes;
    });

    const auto python = referenciaPython(*indice, termos, casa.cache());
    const double mediana = percentil(tempos, 0.5);
    const double p95 = percentil(tempos, 0.95);
    std::printf("busca-entradas: %zu\n", quantos);
    std::printf("busca-preparo-s: %.3f\n", preparo);
    std::printf("busca-preparo-razao-python: %.3f\n", preparo / python.preparo);
    std::printf("busca-estrutura-mib: %.1f\n", estrutura / (1 << 20));
    std::printf("busca-indice-mib: %.1f\n", doIndice / (1 << 20));
    std::printf("busca-estrutura-fracao-do-indice: %.3f\n", estrutura / doIndice);
    std::printf("busca-teclas: %zu\n", tempos.size());
    std::printf("busca-tecla-mediana-ms: %.3f\n", mediana * 1e3);
    std::printf("busca-tecla-p95-ms: %.3f\n", p95 * 1e3);
    std::printf("busca-tecla-max-ms: %.3f\n",
                *std::max_element(tempos.begin(), tempos.end()) * 1e3);
    std::printf("busca-tecla-mediana-razao-python: %.3f\n", mediana / python.mediana);
    std::printf("busca-tecla-p95-razao-python: %.3f\n", p95 / python.p95);
    std::printf("indice-json-mib: %.1f\n", static_cast<double>(corpoDoIndice.size()) / (1 << 20));
    std::printf("indice-ate-pronto-s: %.3f\n", indicePronto);
    std::printf("indice-thread-principal-maior-turno-ms: %.1f\n", turnoDoIndice * 1e3);
    std::printf("indice-gravacao-s: %.3f\n", gravacao);
    std::printf("indice-gravacao-razao-arvore: %.3f\n", gravacao / gravacaoEmArvore);
    std::printf("backups-json-mib: %.1f\n", static_cast<double>(backups.size()) / (1 << 20));
    std::printf("backups-thread-principal-maior-turno-ms: %.1f\n", turnosDaLista[0] * 1e3);
    std::printf("backups-de-novo-thread-principal-maior-turno-ms: %.1f\n", turnosDaLista[1] * 1e3);
    std::printf("recolher-thread-principal-maior-turno-ms: %.1f\n", turnoDaDevolucao * 1e3);
    return 0;
}
