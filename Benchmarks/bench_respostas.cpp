// Reads the answers that grow with the user's data at a large account's sizes: an inventory of
// 1,000,000 files, an index of 250,000 backups and 250,000 sub-folders, a "backups" answer of
// 250,000 rows, each served by fesk-drive-local over loopback, and an endless answer. Every reading
// runs in a process of its own, so its peak resident size is its own; Python's json module and jq
// read the same texts in the same run for the ratios.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ContaGrande.h"
#include "FeskCore/DriveAPI.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"
#include "ServicoEmProcesso.h"

namespace {

using namespace FeskCore;

constexpr std::int64_t arquivosDoInventario = 1'000'000;
constexpr std::int64_t backupsDoIndice = 250'000;
constexpr std::int64_t subpastasDoIndice = 250'000;
constexpr std::int64_t linhasDosBackups = 250'000;
constexpr std::int64_t corpoSemFim = std::int64_t{4} << 30;

// Resident size now, after the allocator gave back what it could.
double residenteMiB() {
    malloc_trim(0);
    std::ifstream estado("/proc/self/statm");
    long paginas = 0, residentes = 0;
    estado >> paginas >> residentes;
    return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / umMiB;
}

// The reading itself, in the child: "<seconds> <resident MiB with the records kept>".
int lerNoFilho(const std::string& tipo, const std::string& origem) {
    std::optional<DriveAPI> api;
    std::string texto;
    if (origem.starts_with("http")) {
        api.emplace(*Url::ler(origem), "fsk_chave-de-teste", std::make_shared<Sessao>());
    } else {
        std::ifstream arquivo(origem, std::ios::binary);
        texto.assign(std::istreambuf_iterator<char>(arquivo), {});
    }
    // Reads as the client does, from the service or from the text alone; keeps what was read.
    auto ler = [&]<class R>(auto chamada) {
        R valor{};
        const double tempo = segundos([&] {
            if (api) {
                valor = chamada(*api);
            } else {
                de_texto(texto, valor);
                std::string().swap(texto);
            }
        });
        std::cout << tempo << ' ' << residenteMiB() << '\n';
        return valor;
    };
    if (tipo == "inventario") {
        ler.operator()<DriveAPI::RespostaDoInventario>([](const DriveAPI& a) {
            return DriveAPI::RespostaDoInventario{a.inventario("p", "")};
        });
    } else if (tipo == "indice") {
        ler.operator()<DriveAPI::RespostaDoIndice>([](const DriveAPI& a) {
            auto indice = a.indice(std::nullopt).value();
            return DriveAPI::RespostaDoIndice{
                {}, indice.version, std::move(indice.backups), std::move(indice.dirs)};
        });
    } else if (tipo == "backups") {
        ler.operator()<DriveAPI::RespostaDosBackups>(
            [](const DriveAPI& a) { return DriveAPI::RespostaDosBackups{a.backups("", false)}; });
    } else if (tipo == "sem-fim") {
        try {
            ler.operator()<DriveAPI::RespostaDoInventario>([](const DriveAPI& a) {
                return DriveAPI::RespostaDoInventario{a.inventario("p", "")};
            });
        } catch (const ErroDrive& erro) {
            if (erro.mensagem == "Resposta inesperada do fesk.drive") return 0;
        }
        throw std::runtime_error("a resposta sem fim não falhou como devia");
    }
    return 0;
}

bool existe(const std::string& programa) {
    return std::system(("command -v " + programa + " >/dev/null 2>&1").c_str()) == 0;
}

class Bancada {
public:
    Bancada(std::string proprio, const PastaDeMedicao& pasta)
        : proprio_(std::move(proprio)),
          pasta_(pasta),
          servico_(pasta.caminho() / "dados", {"--controle"}),
          sessao_(std::make_shared<Sessao>()) {}

    // Makes `rota` answer with the file's bytes, or with an endless body.
    void responder(const std::string& rota, const nlohmann::json& falha) {
        controlar("DELETE", "");
        nlohmann::json corpo = falha;
        corpo["rota"] = rota;
        corpo["vezes"] = 0;
        controlar("POST", corpo.dump());
    }

    // One answer read over the service, then from its text alone, then by the reference tools.
    void medir(const std::string& nome, const std::string& tipo, const std::string& rota,
               const std::filesystem::path& arquivo) {
        responder(rota, {{"corpoDoArquivo", arquivo.string()}});
        const Medida servico = medirProcesso({proprio_, "--ler", tipo, servico_.base()});
        const Medida texto = medirProcesso({proprio_, "--ler", tipo, arquivo.string()});
        double tempoDoServico = 0, repouso = 0, tempoDoTexto = 0;
        std::istringstream(servico.saida) >> tempoDoServico >> repouso;
        std::istringstream(texto.saida) >> tempoDoTexto;
        const double mib = static_cast<double>(std::filesystem::file_size(arquivo)) / umMiB;
        std::printf("%s-texto-mib: %.1f\n", nome.c_str(), mib);
        std::printf("%s-segundos: %.3f\n", nome.c_str(), tempoDoServico);
        std::printf("%s-pico-mib: %.1f\n", nome.c_str(), servico.picoMiB);
        std::printf("%s-repouso-mib: %.1f\n", nome.c_str(), repouso);
        std::printf("%s-decodificar-segundos: %.3f\n", nome.c_str(), tempoDoTexto);
        std::printf("%s-decodificar-pico-mib: %.1f\n", nome.c_str(), texto.picoMiB);
        if (existe("python3")) {
            const Medida python = medirProcesso({"python3", "-c",
                                                 "import json, sys, time\n"
                                                 "texto = open(sys.argv[1], 'rb').read()\n"
                                                 "inicio = time.perf_counter()\n"
                                                 "json.loads(texto)\n"
                                                 "print(time.perf_counter() - inicio)\n",
                                                 arquivo.string()});
            const double tempoDoPython = std::stod(python.saida);
            std::printf("%s-python-segundos: %.3f\n", nome.c_str(), tempoDoPython);
            std::printf("%s-python-razao: %.2f\n", nome.c_str(), tempoDoTexto / tempoDoPython);
            std::printf("%s-python-pico-razao: %.2f\n", nome.c_str(),
                        texto.picoMiB / python.picoMiB);
        }
        if (existe("jq")) {
            const Medida jq = medirProcesso({"jq", "length", arquivo.string()});
            std::printf("%s-jq-segundos: %.3f\n", nome.c_str(), jq.segundos);
            std::printf("%s-jq-razao: %.2f\n", nome.c_str(), texto.segundos / jq.segundos);
            std::printf("%s-jq-pico-razao: %.2f\n", nome.c_str(), texto.picoMiB / jq.picoMiB);
        }
        std::fflush(stdout);
    }

    void medirSemFim() {
        responder("step:inventory", {{"corpoEnorme", corpoSemFim}});
        const Medida medida = medirProcesso({proprio_, "--ler", "sem-fim", servico_.base()});
        std::printf("resposta-sem-fim-segundos: %.3f\n", medida.segundos);
        std::printf("resposta-sem-fim-pico-mib: %.1f\n", medida.picoMiB);
    }

private:
    void controlar(const std::string& metodo, std::string corpo) {
        const auto resposta = sessao_->enviar(Sessao::Pedido{
            .url = Url::ler(servico_.base())->anexando("_controle/falhas"),
            .metodo = metodo,
            .cabecalhos = {{"Content-Type", "application/json"}},
            .corpo = std::move(corpo),
        });
        if (resposta.status != 200) throw std::runtime_error("controle: " + resposta.corpo);
    }

    std::string proprio_;
    const PastaDeMedicao& pasta_;
    ServicoEmProcesso servico_;
    std::shared_ptr<Sessao> sessao_;
};

template <class Escrever>
std::filesystem::path escrever(const PastaDeMedicao& pasta, const std::string& nome,
                               Escrever escrita) {
    const auto caminho = pasta.caminho() / (nome + ".json");
    std::ofstream saida(caminho, std::ios::binary);
    escrita(saida);
    return caminho;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--ler") return lerNoFilho(argv[2], argv[3]);

    PastaDeMedicao pasta("respostas");
    const auto inventario = escrever(pasta, "inventario", [](std::ostream& saida) {
        ContaGrande::inventario(saida, arquivosDoInventario);
    });
    const auto indice = escrever(pasta, "indice", [](std::ostream& saida) {
        ContaGrande::indice(saida, backupsDoIndice, subpastasDoIndice);
    });
    const auto backups = escrever(pasta, "backups", [](std::ostream& saida) {
        ContaGrande::backups(saida, linhasDosBackups);
    });

    Bancada bancada(std::filesystem::canonical("/proc/self/exe").string(), pasta);
    bancada.medir("inventario-1m", "inventario", "step:inventory", inventario);
    bancada.medir("indice-250k-250k", "indice", "step:index", indice);
    bancada.medir("backups-250k", "backups", "step:backups", backups);
    bancada.medirSemFim();
    return 0;
}
