// fesk-drive-local at a large account's sizes. Its data folder starts with one backup of N
// complete files (FESK_ACERVO_ARQUIVOS, a comma-separated list; 100,000 and 1,000,000 by
// default), then a client uploads M more tiny files into it (FESK_ACERVO_ENVIOS, 20,000 by
// default) as the upload engine does: registers of 1,000 files, one PUT per file over 8
// connections, verifies of 1,000 files. For each size it prints the service's start on that
// folder, the upload's time, the service's CPU seconds and disk writes (per minute and per file)
// while it takes the upload, its peak resident size, and how long it takes to stop on SIGTERM and
// to start again; then the ratios of what a new file costs it at the largest size to the
// smallest. The service runs in sink mode, so what it writes is its own metadata.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Url.h"
#include "Md5.h"
#include "Medicao.h"
#include "PastaDeMedicao.h"
#include "ServicoEmProcesso.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* chave = "fsk_chave-de-teste";
constexpr std::size_t porLote = 1000;
constexpr int conexoes = 8;
// A service that rewrites all it holds may keep a request waiting for minutes.
constexpr double tempoLimite = 3600;

std::vector<std::int64_t> tamanhos() {
    const char* texto = std::getenv("FESK_ACERVO_ARQUIVOS");
    std::vector<std::int64_t> lista;
    std::stringstream partes(texto ? texto : "100000,1000000");
    for (std::string parte; std::getline(partes, parte, ',');)
        lista.push_back(std::stoll(parte));
    return lista;
}

std::int64_t envios() {
    const char* texto = std::getenv("FESK_ACERVO_ENVIOS");
    return texto ? std::stoll(texto) : 20000;
}

// The service's data folder holding one backup of `arquivos` complete files, as the service's
// snapshot of its metadata has them in sink mode (objects without bytes on disk).
void semear(const fs::path& dados, std::int64_t arquivos) {
    fs::create_directories(dados / "objetos");
    std::ofstream saida(dados / "estado.json", std::ios::binary);
    saida
        << R"({"instancia":"bench","contador":1,"pastas":[{"id":"grande","name":"Grande","at":1.7e12}],"arquivos":[)";
    for (std::int64_t i = 0; i < arquivos; ++i) {
        char md5[33];
        std::snprintf(md5, sizeof md5, "%032llx", static_cast<unsigned long long>(i) * 2654435761u);
        const std::string id = "a" + std::to_string(1000000000 + i);
        saida << (i ? ",\n" : "") << R"({"id":")" << id << R"(","folderId":"grande","path":"d)"
              << i / 1000 << "/IMG_" << i << R"(.jpg","uploadId":"u)" << id << R"(","size":)"
              << 100000 + i % 5000 << R"(,"status":"ready","partSize":0,)"
              << R"("partes":[],"miniaturaFeita":false,"lastModified":)" << 1600000000000 + i
              << R"(,"corpo":{"id":"","size":)" << 100000 + i % 5000 << R"(,"md5":")" << md5
              << R"("},"checksum":")" << md5 << "\"}";
    }
    saida << "]}";
    if (!saida.flush()) throw std::runtime_error("não foi possível semear " + dados.string());
}

// What the kernel counts for a process: CPU seconds, bytes it sent to the disk, peak resident
// size.
struct Consumo {
    double cpu = 0;
    double escritaMiB = 0;
    double picoMiB = 0;
};

Consumo consumoDe(pid_t processo) {
    const fs::path proc = "/proc/" + std::to_string(processo);
    Consumo consumo;
    std::ifstream estatistica(proc / "stat");
    std::string linha;
    std::getline(estatistica, linha);
    // The fields after the command's name, which ends with the last ')'.
    std::istringstream campos(linha.substr(linha.rfind(')') + 2));
    std::vector<std::string> valores{std::istream_iterator<std::string>(campos), {}};
    const double tique = static_cast<double>(sysconf(_SC_CLK_TCK));
    consumo.cpu = (std::stod(valores.at(11)) + std::stod(valores.at(12))) / tique;
    std::ifstream io(proc / "io");
    for (std::string nome, valor; io >> nome >> valor;) {
        if (nome == "write_bytes:") consumo.escritaMiB = std::stod(valor) / umMiB;
    }
    std::ifstream situacao(proc / "status");
    for (std::string nome; situacao >> nome;) {
        if (nome == "VmHWM:") {
            double kib = 0;
            situacao >> kib;
            consumo.picoMiB = kib / 1024;
        }
    }
    return consumo;
}

// A client of the service over the library's HTTP session, as the upload engine talks to it.
class Cliente {
public:
    explicit Cliente(const std::string& base)
        : base_(*FeskCore::Url::ler(base)),
          sessao_(FeskCore::Sessao::Configuracao{.conexoesPorHost = conexoes}) {}

    json passo(const json& corpo) {
        FeskCore::Sessao::Pedido pedido{
            .url = base_.anexando("api/qv/drive"),
            .metodo = "POST",
            .cabecalhos = {{"Authorization", std::string("Bearer ") + chave},
                           {"Content-Type", "application/json"}},
            .corpo = corpo.dump(),
            .tempoLimite = tempoLimite};
        const auto resposta = sessao_.enviar(pedido);
        if (resposta.status != 200)
            throw std::runtime_error("passo " + corpo.value("step", "") + ": " + resposta.corpo);
        return json::parse(resposta.corpo);
    }

    void enviar(const std::string& url, const std::string& corpo) {
        const auto resposta = sessao_.enviar({.url = *FeskCore::Url::ler(url),
                                              .metodo = "PUT",
                                              .corpo = corpo,
                                              .tempoLimite = tempoLimite});
        if (resposta.status != 200) throw std::runtime_error("PUT: " + resposta.corpo);
    }

private:
    FeskCore::Url base_;
    FeskCore::Sessao sessao_;
};

// Uploads `quantos` new tiny files into the backup, batch by batch.
void enviarLotes(Cliente& cliente, std::int64_t quantos) {
    for (std::int64_t inicio = 0; inicio < quantos; inicio += porLote) {
        const auto fim = std::min<std::int64_t>(quantos, inicio + porLote);
        std::vector<std::string> conteudos;
        json files = json::array();
        for (auto i = inicio; i < fim; ++i) {
            conteudos.push_back("arquivo novo " + std::to_string(i));
            files.push_back(
                {{"path", "novos/" + std::to_string(i / 1000) + "/n" + std::to_string(i) + ".txt"},
                 {"size", conteudos.back().size()},
                 {"lastModified", 1700000000000 + i}});
        }
        const json registros = cliente.passo({{"step", "register"},
                                              {"folderId", "grande"},
                                              {"files", files},
                                              {"singleMax", 128 << 20},
                                              {"withUrls", true}})["files"];
        std::vector<std::thread> envios;
        std::vector<std::exception_ptr> erros(conexoes);
        for (int c = 0; c < conexoes; ++c) {
            envios.emplace_back([&, c] {
                try {
                    for (std::size_t j = c; j < conteudos.size(); j += conexoes)
                        cliente.enviar(registros[j]["url"], conteudos[j]);
                } catch (...) {
                    erros[c] = std::current_exception();
                }
            });
        }
        for (auto& envio : envios)
            envio.join();
        for (const auto& erro : erros) {
            if (erro) std::rethrow_exception(erro);
        }
        json conferencias = json::array();
        for (std::size_t j = 0; j < conteudos.size(); ++j) {
            DriveLocal::Md5 md5;
            md5.adicionar(conteudos[j].data(), conteudos[j].size());
            conferencias.push_back({{"id", registros[j]["id"]}, {"md5", md5.hex()}});
        }
        for (const auto& resultado :
             cliente.passo({{"step", "verify"}, {"files", conferencias}})["results"]) {
            if (!resultado.value("ok", false)) throw std::runtime_error("conferência recusada");
        }
    }
}

// What one new file cost the service: CPU seconds and KiB written.
struct PorArquivo {
    double cpu = 0;
    double escritaKiB = 0;
};

PorArquivo medir(std::int64_t arquivos, std::int64_t novos) {
    const PastaDeMedicao rascunho("acervo");
    const auto dados = rascunho.caminho() / "dados";
    semear(dados, arquivos);
    const std::string nome = "acervo-" + std::to_string(arquivos);

    std::unique_ptr<ServicoEmProcesso> servico;
    const double partida = segundos([&] {
        servico =
            std::make_unique<ServicoEmProcesso>(dados, std::vector<std::string>{"--sumidouro"});
    });
    Cliente cliente(servico->base());
    const Consumo antes = consumoDe(servico->pid());
    const double envio = segundos([&] { enviarLotes(cliente, novos); });
    const Consumo depois = consumoDe(servico->pid());
    const double parada = segundos([&] { servico->parar(); });
    const double novaPartida = segundos([&] {
        servico =
            std::make_unique<ServicoEmProcesso>(dados, std::vector<std::string>{"--sumidouro"});
    });
    const auto arquivosNoIndice = Cliente(servico->base())
                                      .passo({{"step", "index"}})["backups"][0]["files"]
                                      .get<std::int64_t>();
    if (arquivosNoIndice != arquivos + novos)
        throw std::runtime_error(nome + ": " + std::to_string(arquivosNoIndice) +
                                 " arquivos depois de reiniciar");

    std::printf("%s-partida-s: %.2f\n", nome.c_str(), partida);
    std::printf("%s-envio-s: %.2f\n", nome.c_str(), envio);
    std::printf("%s-arquivos-por-s: %.0f\n", nome.c_str(), static_cast<double>(novos) / envio);
    std::printf("%s-cpu-s: %.2f\n", nome.c_str(), depois.cpu - antes.cpu);
    std::printf("%s-escrita-mib-por-min: %.1f\n", nome.c_str(),
                (depois.escritaMiB - antes.escritaMiB) / (envio / 60));
    const PorArquivo custo{
        (depois.cpu - antes.cpu) / static_cast<double>(novos),
        (depois.escritaMiB - antes.escritaMiB) * 1024 / static_cast<double>(novos)};
    std::printf("%s-escrita-kib-por-arquivo: %.2f\n", nome.c_str(), custo.escritaKiB);
    std::printf("%s-pico-mib: %.0f\n", nome.c_str(), depois.picoMiB);
    std::printf("%s-parada-s: %.2f\n", nome.c_str(), parada);
    std::printf("%s-nova-partida-s: %.2f\n", nome.c_str(), novaPartida);
    std::fflush(stdout);
    return custo;
}

}  // namespace

int main() {
    try {
        std::vector<PorArquivo> custos;
        for (const auto arquivos : tamanhos())
            custos.push_back(medir(arquivos, envios()));
        // A service that keeps up costs as much per new file at the largest size as at the
        // smallest.
        if (custos.size() > 1) {
            std::printf("acervo-cpu-razao: %.2f\n", custos.back().cpu / custos.front().cpu);
            std::printf("acervo-escrita-razao: %.2f\n",
                        custos.back().escritaKiB / custos.front().escritaKiB);
        }
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "bench_acervo: %s\n", erro.what());
        return 1;
    }
}
