#include "FeskCore/EnvioConferido.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupNoServico.h"
#include "BytesAleatorios.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MotorDeEnvio.h"

using namespace FeskCore;
using FeskTestes::bytesAleatorios;
using nlohmann::json;
using namespace std::string_literals;
using ::testing::ElementsAre;

namespace {

const std::string lendo = EnvioConferido::textoDaReleitura;

class EnvioConferido_ : public ::testing::Test, protected FeskTestes::BackupNoServico {
protected:
    EnvioConferido_() : BackupNoServico("teste") {}

    ArquivoLocal escrever(const std::string& caminho, const std::string& dados) {
        return {.url = local.escrever(caminho, dados),
                .caminho = caminho,
                .tamanho = static_cast<std::int64_t>(dados.size())};
    }

    // Runs the job recording every callback.
    EnvioConferido::Fim executar(const ListaDeArquivos& lista, bool releitura,
                                 const Varredura::Exame& exame = {},
                                 const EnvioConferido::Examinar& examinar = {},
                                 const EnvioConferido::Caminhos& caminhos = {},
                                 const std::string& prefixo = "") {
        const EnvioConferido envio(api, pasta, prefixo, releitura);
        return envio.executar(
            lista, exame, andamento,
            {.examinar = examinar,
             .caminhos = caminhos,
             .reenvio = [this](std::int64_t bytes) { reenvios.push_back(bytes); },
             .fase =
                 [this](std::optional<std::string> texto) {
                     fases.push_back(texto);
                     if (aoAvisar && texto && texto != lendo) aoAvisar();
                 },
             .conferencia = [this](std::optional<double> fracao) { fracoes.push_back(fracao); },
             .confirmado =
                 [this](const std::string& caminho) {
                     confirmados.push_back(caminho);
                     if (std::this_thread::get_id() != chamador) ++confirmadosDeFora;
                 }});
    }

    std::vector<json> corpos(std::string_view rota) {
        std::vector<json> saida;
        for (const auto& pedido : servico->pedidos(rota))
            saida.push_back(json::parse(pedido.corpo));
        return saida;
    }

    // The path and force flag of every file of every registration, one list per request.
    std::vector<std::vector<std::pair<std::string, bool>>> registros() {
        std::vector<std::vector<std::pair<std::string, bool>>> saida;
        for (const auto& corpo : corpos("step:register")) {
            saida.emplace_back();
            for (const auto& arquivo : corpo["files"])
                saida.back().emplace_back(arquivo["path"], arquivo.value("force", false));
        }
        return saida;
    }

    // Hooks run on the server's threads: they capture copies, never the test's locals or fields.

    // Forgets the paths on the service at the inventory calls from `aPartirDe` (`vezes` 0: all).
    void perderNoInventario(std::vector<std::string> caminhos, int aPartirDe = 1, int vezes = 1) {
        servico->programar({.rota = "step:inventory",
                            .aPartirDe = aPartirDe,
                            .vezes = vezes,
                            .aoChegar = [servidor = &*servico, pasta = pasta, caminhos] {
                                for (const auto& caminho : caminhos)
                                    servidor->remover(pasta, caminho);
                            }});
    }

    // Rewrites the local file, same size, when the inventory is asked for the `chamada`th time.
    void mudarNoInventario(const ArquivoLocal& arquivo, int chamada, unsigned semente) {
        servico->programar({.rota = "step:inventory",
                            .aPartirDe = chamada,
                            .aoChegar = [url = arquivo.url, tamanho = arquivo.tamanho, semente] {
                                std::ofstream(url, std::ios::binary | std::ios::trunc)
                                    << bytesAleatorios(static_cast<std::size_t>(tamanho), semente);
                            }});
    }

    Andamento andamento;
    std::vector<std::int64_t> reenvios;
    std::vector<std::optional<std::string>> fases;
    std::vector<std::optional<double>> fracoes;
    std::vector<std::string> confirmados;
    const std::thread::id chamador = std::this_thread::get_id();
    int confirmadosDeFora = 0;
    // Called after each progress text of the re-read.
    std::function<void()> aoAvisar;
};

TEST_F(EnvioConferido_, NadaFaltandoSemReleituraPedeUmInventarioENaoAvisaNada) {
    const std::string decomposto = "cafe\xcc\x81.txt", composto = "caf\xc3\xa9.txt";
    const std::vector<ArquivoLocal> lista{escrever("a.txt", "aaa"), escrever("sub/b.txt", "bb"),
                                          escrever(composto, "c")};
    const Varredura::Exame exame{.ilegiveis = {"z", decomposto, "b", composto, "b"},
                                 .pulados = {{std::string(Varredura::motivoAtalhos), 2}}};

    const auto fim = executar(lista, false, exame);

    EXPECT_EQ(fim, (EnvioConferido::Fim{.problemas = {},
                                        .ilegiveis = {"b", composto, "z"},
                                        .pulados = exame.pulados,
                                        .arquivos = 3}));
    const auto inventarios = corpos("step:inventory");
    ASSERT_EQ(inventarios.size(), 1u);
    EXPECT_EQ(inventarios[0]["folderId"], pasta);
    EXPECT_EQ(inventarios[0]["prefix"], "");
    EXPECT_EQ(registros().size(), 1u);
    EXPECT_TRUE(reenvios.empty());
    EXPECT_TRUE(fases.empty());
    EXPECT_TRUE(fracoes.empty());
    EXPECT_EQ(servico->conteudo(pasta, "sub/b.txt"), "bb");
}

TEST_F(EnvioConferido_, ArquivoQueOServicoPerdeVoltaNaPassadaSeguinte) {
    const std::vector<ArquivoLocal> lista{escrever("a.txt", "aaa"), escrever("b.txt", "bbbb"),
                                          escrever("c.txt", "c")};
    perderNoInventario({"b.txt"});

    const auto fim = executar(lista, false);

    EXPECT_TRUE(fim.problemas.empty());
    EXPECT_EQ(fim.arquivos, 3);
    EXPECT_THAT(reenvios, ElementsAre(4));
    EXPECT_EQ(corpos("step:inventory").size(), 2u);
    ASSERT_EQ(registros().size(), 2u);
    EXPECT_THAT(registros()[1], ElementsAre(std::pair{"b.txt"s, false}));
    EXPECT_EQ(servico->conteudo(pasta, "b.txt"), "bbbb");
}

TEST_F(EnvioConferido_, FalhaDoEnvioQueOInventarioMostraInteiraNaoEProblema) {
    const std::vector<ArquivoLocal> lista{escrever("a.txt", "aaa")};
    servico->programar({.rota = "put", .vezes = 0, .status = 500});
    servico->programar(
        {.rota = "step:inventory", .aoChegar = [servidor = &*servico, pasta = pasta] {
             servidor->guardar(pasta, "a.txt", "aaa");
         }});

    const auto fim = executar(lista, false);

    EXPECT_EQ(servico->pedidos("put").size(), static_cast<std::size_t>(MotorDeEnvio::tentativas))
        << "the upload gave the file up";
    EXPECT_TRUE(fim.problemas.empty());
    EXPECT_TRUE(reenvios.empty());
    EXPECT_EQ(corpos("step:inventory").size(), 1u);
}

TEST_F(EnvioConferido_, FaltandoEmTodaPassadaViraProblemaDepoisDoTerceiroReenvio) {
    const std::vector<ArquivoLocal> lista{escrever("z.txt", "zz"), escrever("ok.txt", "ok"),
                                          escrever("a.txt", "aaa")};
    perderNoInventario({"z.txt", "a.txt"}, 1, 0);
    // The third re-send gives both files up too: they are reported once each.
    servico->programar({.rota = "put", .aPartirDe = 8, .vezes = 0, .status = 500});

    const auto fim = executar(lista, true);

    EXPECT_THAT(fim.problemas, ElementsAre("a.txt", "z.txt"));
    EXPECT_EQ(fim.arquivos, 3);
    EXPECT_THAT(reenvios, ElementsAre(5, 5, 5));
    EXPECT_EQ(corpos("step:inventory").size(), 3u) << "no check after the third re-send";
    const auto feitos = registros();
    ASSERT_EQ(feitos.size(), 4u);
    for (std::size_t i = 1; i < feitos.size(); ++i)
        EXPECT_THAT(feitos[i], ElementsAre(std::pair{"z.txt"s, false}, std::pair{"a.txt"s, false}));
    EXPECT_EQ(servico->pedidos("put").size(), 7u + 2u * MotorDeEnvio::tentativas);
    EXPECT_TRUE(fases.empty()) << "no re-read after files went missing";
}

TEST_F(EnvioConferido_, EveryUploadTheServiceConfirmsIsHeardButNotWhatItHeldOrGaveUp) {
    servico->guardar(pasta, "h.txt", "hh");
    const std::vector<ArquivoLocal> lista{escrever("h.txt", "hh"), escrever("ok.txt", "ok"),
                                          escrever("z.txt", "zz")};
    perderNoInventario({"z.txt"}, 1, 0);
    // The third re-send of z.txt gives it up.
    servico->programar({.rota = "put", .aPartirDe = 5, .vezes = 0, .status = 500});

    const auto fim = executar(lista, false);

    EXPECT_THAT(fim.problemas, ElementsAre("z.txt"));
    std::sort(confirmados.begin(), confirmados.end());
    EXPECT_THAT(confirmados, ElementsAre("ok.txt", "z.txt", "z.txt", "z.txt"))
        << "the first pass and two re-sends of z.txt were confirmed; h.txt was held already";
    EXPECT_EQ(confirmadosDeFora, 0) << "heard on the calling thread";
}

TEST_F(EnvioConferido_, ComExameNovoCadaPassadaReexaminaEOFimVemDoUltimo) {
    const ArquivoLocal a = escrever("a.txt", "aaa");
    const auto noCartao = [](ListaDeArquivos& arquivos) { arquivos.prefixar("cartao/"); };
    int exames = 0;
    // A file that appeared during the upload.
    const auto examinar = [&] {
        ++exames;
        return Varredura::Exame{.arquivos = {a, escrever("b.txt", "bbbbb")},
                                .ilegiveis = {"ilegivel" + std::to_string(exames)},
                                .pulados = {{std::string(Varredura::motivoNaoArquivos), exames}}};
    };

    ListaDeArquivos lista{a};
    noCartao(lista);
    const auto fim =
        executar(lista, false, {.ilegiveis = {"do primeiro exame"}, .pulados = {{"x", 9}}},
                 examinar, noCartao, "cartao");

    EXPECT_EQ(fim, (EnvioConferido::Fim{.problemas = {},
                                        .ilegiveis = {"ilegivel2"},
                                        .pulados = {{std::string(Varredura::motivoNaoArquivos), 2}},
                                        .arquivos = 2}));
    EXPECT_EQ(exames, 2);
    EXPECT_THAT(reenvios, ElementsAre(5));
    for (const auto& corpo : corpos("step:inventory"))
        EXPECT_EQ(corpo["prefix"], "cartao");
    EXPECT_EQ(servico->conteudo(pasta, "cartao/b.txt"), "bbbbb");
}

TEST_F(EnvioConferido_, RetornosVaziosSaoPuladosESemCaminhosValeAListaDoExame) {
    const ArquivoLocal a = escrever("a.txt", "aaa");
    const ArquivoLocal b = escrever("b.txt", "bbbbb");
    mudarNoInventario(b, 2, 7);
    const EnvioConferido envio(api, pasta, "", true);

    const auto fim =
        envio.executar({a}, {}, andamento, {.examinar = [&] {
                           return Varredura::Exame{.arquivos = {a, b}, .ilegiveis = {"x"}};
                       }});

    EXPECT_EQ(fim, (EnvioConferido::Fim{.problemas = {}, .ilegiveis = {"x"}, .arquivos = 2}));
    EXPECT_EQ(servico->conteudo(pasta, "b.txt"), bytesAleatorios(5, 7));
}

// A file rewritten at its size is told apart from the stored one by its modification time: it goes
// up again, the unchanged file does not, and the service holds the new bytes.
TEST_F(EnvioConferido_, ArquivoReescritoNoMesmoTamanhoSobeDeNovoSemReleitura) {
    const auto datado = [&](const std::string& caminho, unsigned semente, double quando) {
        auto arquivo = escrever(caminho, bytesAleatorios(1000, semente));
        arquivo.modificado = quando;
        return arquivo;
    };
    ASSERT_TRUE(
        executar({datado("a.bin", 1, 1.7e9), datado("b.bin", 2, 1.7e9)}, false).problemas.empty());
    servico->limparPedidos();

    const auto fim = executar({datado("a.bin", 1, 1.7e9), datado("b.bin", 3, 1.7e9 + 60)}, false);

    EXPECT_TRUE(fim.problemas.empty());
    EXPECT_EQ(servico->pedidos("put").size(), 1u) << "only the rewritten file goes up";
    EXPECT_EQ(servico->conteudo(pasta, "b.bin"), bytesAleatorios(1000, 3));
    EXPECT_EQ(servico->conteudo(pasta, "a.bin"), bytesAleatorios(1000, 1));
}

TEST_F(EnvioConferido_, ReleituraReenviaForcadoOQueMudouEReportaSoOQueContinuaRuim) {
    struct Caso {
        std::string nome;
        std::vector<int> mudancas;  // inventory calls before which b.bin is rewritten
        std::vector<std::string> problemas;
    };
    for (const Caso& caso : {Caso{"confirmado", {2}, {}}, Caso{"ainda ruim", {2, 3}, {"b.bin"}}}) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        servico->limparPedidos();
        reenvios.clear();
        fases.clear();
        fracoes.clear();
        pasta = api.pasta(caso.nome, std::nullopt).folderId;
        const std::vector<ArquivoLocal> lista{escrever("a.bin", bytesAleatorios(1000, 1)),
                                              escrever("b.bin", bytesAleatorios(1000, 2)),
                                              escrever("c.bin", bytesAleatorios(1000, 3))};
        for (const int chamada : caso.mudancas)
            mudarNoInventario(lista[1], chamada, 10 + static_cast<unsigned>(chamada));

        const auto fim = executar(lista, true);

        EXPECT_EQ(fim.problemas, caso.problemas);
        EXPECT_EQ(fim.arquivos, 3);
        EXPECT_THAT(reenvios, ElementsAre(1000));
        const auto feitos = registros();
        ASSERT_EQ(feitos.size(), 2u);
        EXPECT_THAT(feitos[1], ElementsAre(std::pair{"b.bin"s, true}));
        EXPECT_EQ(servico->conteudo(pasta, "b.bin"), bytesAleatorios(1000, 12))
            << "the forced upload took the content read at the second inventory";
        EXPECT_EQ(corpos("step:inventory").size(), 3u);
        // The clock stands still: the first and the last file report; the second re-read none.
        EXPECT_THAT(fases, ElementsAre(lendo, "Conferindo 1 de 3 arquivos, 33%",
                                       "Conferindo 3 de 3 arquivos, 100%", std::nullopt));
        EXPECT_THAT(fracoes, ElementsAre(0.0, 1.0 / 3, 1.0, std::nullopt));
    }
}

TEST_F(EnvioConferido_, ReleituraAvisaNoMaximoACadaMeioSegundo) {
    struct Caso {
        double passaEntreArquivos;
        std::vector<std::optional<std::string>> textos;
    };
    const std::vector<Caso> casos{
        {0.4,
         {lendo, "Conferindo 1 de 4 arquivos, 25%", "Conferindo 4 de 4 arquivos, 100%",
          std::nullopt}},
        {0.5,
         {lendo, "Conferindo 1 de 4 arquivos, 25%", "Conferindo 2 de 4 arquivos, 50%",
          "Conferindo 3 de 4 arquivos, 75%", "Conferindo 4 de 4 arquivos, 100%", std::nullopt}},
    };
    std::vector<ArquivoLocal> lista;
    for (int i = 0; i < 4; ++i)
        lista.push_back(escrever("f" + std::to_string(i), bytesAleatorios(100, i)));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.passaEntreArquivos);
        fases.clear();
        // Time moves only between reports, so a refused report leaves the clock where it was.
        aoAvisar = [&] { tempo->avancar(caso.passaEntreArquivos); };
        EXPECT_TRUE(executar(lista, true).problemas.empty());
        EXPECT_EQ(fases, caso.textos);
    }
}

TEST_F(EnvioConferido_, ReleituraDeNadaOuDeArquivosVazios) {
    EXPECT_EQ(executar({}, true).arquivos, 0);
    EXPECT_EQ(corpos("step:inventory").size(), 2u);
    EXPECT_THAT(fases, ElementsAre(lendo, std::nullopt));
    EXPECT_THAT(fracoes, ElementsAre(0.0, std::nullopt));

    fases.clear();
    fracoes.clear();
    const auto fim = executar({escrever("vazio1", ""), escrever("vazio2", "")}, true);
    EXPECT_TRUE(fim.problemas.empty());
    EXPECT_THAT(fases, ElementsAre(lendo, "Conferindo 1 de 2 arquivos, 0%",
                                   "Conferindo 2 de 2 arquivos, 0%", std::nullopt));
    EXPECT_THAT(fracoes, ElementsAre(0.0, 0.0, 0.0, std::nullopt));
}

TEST_F(EnvioConferido_, ArquivoApagadoAntesDaReleituraTerminaIlegivel) {
    const std::vector<ArquivoLocal> lista{escrever("a.txt", "aaa"), escrever("b.txt", "bb")};
    servico->programar({.rota = "step:inventory", .aPartirDe = 2, .aoChegar = [url = lista[0].url] {
                            std::filesystem::remove(url);
                        }});

    const auto fim = executar(lista, true);

    EXPECT_TRUE(fim.problemas.empty());
    EXPECT_THAT(fim.ilegiveis, ElementsAre("a.txt"));
    EXPECT_THAT(reenvios, ElementsAre(3));
    EXPECT_EQ(servico->pedidos("put").size(), 2u) << "the forced re-send found nothing to open";
    EXPECT_EQ(fases.back(), std::nullopt);
    EXPECT_EQ(fracoes.back(), std::nullopt);
}

TEST_F(EnvioConferido_, ArquivoQueNaoAbreFicaIlegivelEnquantoAListaOTiver) {
    const ArquivoLocal a = escrever("Viagem/a.txt", "aaa");
    const ArquivoLocal sumiu = escrever("Viagem/sumiu.txt", "ssss");
    std::filesystem::remove(sumiu.url);
    struct Caso {
        const char* nome;
        EnvioConferido::Examinar examinar;
        std::vector<std::string> ilegiveis;
        std::int64_t arquivos;
    };
    const std::vector<Caso> casos{
        {"the list it went up with", {}, {"do exame", "sumiu.txt"}, 2},
        {"a re-scan that still lists it",
         [&] {
             return Varredura::Exame{.arquivos = {a, sumiu}, .ilegiveis = {"do exame"}};
         },
         {"do exame", "sumiu.txt"},
         2},
        {"a re-scan without it", [&] { return Varredura::Exame{.arquivos = {a}}; }, {}, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->remover(pasta, a.caminho);
        servico->limparPedidos();
        fases.clear();

        const auto fim =
            executar({a, sumiu}, true, {.ilegiveis = {"do exame"}}, caso.examinar, {}, "Viagem/");

        EXPECT_EQ(fim,
                  (EnvioConferido::Fim{
                      .problemas = {}, .ilegiveis = caso.ilegiveis, .arquivos = caso.arquivos}));
        EXPECT_EQ(registros().size(), 1u) << "it is never registered again";
        EXPECT_EQ(corpos("step:fail").size(), 1u);
        EXPECT_EQ(servico->pedidos("put").size(), 1u);
        EXPECT_THAT(fases, ElementsAre(lendo, "Conferindo 1 de 1 arquivos, 100%", std::nullopt))
            << "nor read again";
    }
}

TEST_F(EnvioConferido_, NomesQueOServicoNaoAceitaFicamDeForaEORestoSobeEConfere) {
    const auto naViagem = [](ListaDeArquivos& arquivos) { arquivos.prefixar("Viagem/"); };
    const ArquivoLocal a = escrever("a.txt", "aaa");
    // Never opened: neither is ever sent.
    const ArquivoLocal naoUtf8{.url = "inexistente", .caminho = "inv\xff\xfe.bin", .tamanho = 1};
    // Short enough alone, too long under the prefix.
    const ArquivoLocal longo{.url = "inexistente", .caminho = std::string(4090, 'l'), .tamanho = 1};
    struct Caso {
        const char* nome;
        EnvioConferido::Examinar examinar;
    };
    const Caso casos[]{
        {"the list it went up with", {}},
        {"a re-scan",
         [&] {
             return Varredura::Exame{.arquivos = {a, naoUtf8, longo}};
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->remover(pasta, "Viagem/a.txt");
        servico->limparPedidos();

        ListaDeArquivos lista{naoUtf8, a, longo};
        naViagem(lista);
        const auto fim = executar(lista, true, {}, caso.examinar, naViagem, "Viagem/");

        EXPECT_EQ(fim, (EnvioConferido::Fim{.problemas = {},
                                            .ilegiveis = {},
                                            .recusados = {naoUtf8.caminho, longo.caminho},
                                            .arquivos = 1}));
        EXPECT_THAT(registros(), ElementsAre(ElementsAre(std::pair{"Viagem/a.txt"s, false})));
        EXPECT_TRUE(corpos("step:fail").empty());
        EXPECT_EQ(servico->conteudo(pasta, "Viagem/a.txt"), "aaa");
        EXPECT_THAT(fases, testing::Contains("Conferindo 1 de 1 arquivos, 100%"))
            << "the rest is read again and verified";
    }
}

TEST_F(EnvioConferido_, ErrosDaReleituraLimpamAFaseEPassamIntactos) {
    const std::vector<ArquivoLocal> lista{escrever("a.txt", "aaa")};
    for (const int chamada : {2, 3}) {
        SCOPED_TRACE(chamada);
        servico->limparFalhas();
        fases.clear();
        fracoes.clear();
        if (chamada == 3) mudarNoInventario(lista[0], 2, 5);
        servico->programar({.rota = "step:inventory", .aPartirDe = chamada, .status = 404});
        try {
            executar(lista, true);
            ADD_FAILURE() << "no error";
        } catch (const ErroDrive& erro) {
            EXPECT_EQ(erro.status, 404);
        }
        ASSERT_FALSE(fases.empty());
        EXPECT_EQ(fases.front(), lendo);
        EXPECT_EQ(fases.back(), std::nullopt);
        EXPECT_EQ(fracoes.back(), std::nullopt);
    }
}

TEST_F(EnvioConferido_, ErroAntesDaReleituraNaoChamaNenhumAviso) {
    servico->programar({.rota = "step:inventory", .status = 404});
    EXPECT_THROW(executar({escrever("a.txt", "aaa")}, true), ErroDrive);
    EXPECT_TRUE(reenvios.empty());
    EXPECT_TRUE(fases.empty());
    EXPECT_TRUE(fracoes.empty());
}

TEST_F(EnvioConferido_, CancelarNaReleituraLimpaAFaseELancaCancelado) {
    std::vector<ArquivoLocal> lista;
    for (int i = 0; i < 6; ++i)
        lista.push_back(escrever("f" + std::to_string(i), bytesAleatorios(100, i)));
    std::stop_source fonte;
    aoAvisar = [&] { fonte.request_stop(); };
    Tarefa::Escopo escopo(fonte.get_token());

    EXPECT_THROW(executar(lista, true), Cancelado);

    EXPECT_THAT(fases, ElementsAre(lendo, "Conferindo 1 de 6 arquivos, 16%", std::nullopt));
    EXPECT_THAT(fracoes, ElementsAre(0.0, 1.0 / 6, std::nullopt));
    EXPECT_TRUE(reenvios.empty());
    EXPECT_EQ(registros().size(), 1u) << "nothing sent after the cancellation";
}

TEST_F(EnvioConferido_, LeituraCortadaPeloCancelamentoNoFimNaoEReenviada) {
    // The service holds both files, so nothing is uploaded; "b" is a pipe whose read ends only
    // when the test writes it, after the cancellation.
    servico->guardar(pasta, "a", "aa");
    servico->guardar(pasta, "b", "bb");
    const auto cano = local / "b";
    ASSERT_EQ(::mkfifo(cano.c_str(), 0600), 0);
    const std::vector<ArquivoLocal> lista{escrever("a", "aa"),
                                          {.url = cano, .caminho = "b", .tamanho = 2}};
    std::stop_source fonte;
    aoAvisar = [&] {
        if (fonte.stop_requested()) return;
        int escrita = -1;
        // Once the read of "b" has opened the pipe it is past its own cancellation check.
        while ((escrita = ::open(cano.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            std::this_thread::yield();
        fonte.request_stop();
        EXPECT_EQ(::write(escrita, "bb", 2), 2);
        ::close(escrita);
    };
    Tarefa::Escopo escopo(fonte.get_token());

    EXPECT_THROW(executar(lista, true), Cancelado);

    EXPECT_TRUE(servico->pedidos("put").empty());
    EXPECT_TRUE(reenvios.empty()) << "nothing is about to go up again";
    EXPECT_EQ(registros().size(), 1u);
    EXPECT_EQ(fases.back(), std::nullopt);
    EXPECT_EQ(fracoes.back(), std::nullopt);
}

TEST(EnvioConferidoTexto, ProgressoComContagensAgrupadasEPorcentagemTruncada) {
    struct Caso {
        std::int64_t feitos, total;
        double fracao;
        std::string texto;
    };
    for (const auto& caso : std::vector<Caso>{
             {1234, 5000, 0.379, "Conferindo 1.234 de 5.000 arquivos, 37%"},
             {1, 3, 1.0 / 3, "Conferindo 1 de 3 arquivos, 33%"},
             {2, 3, 0.9999, "Conferindo 2 de 3 arquivos, 99%"},
             {1000000, 1000000, 1.0, "Conferindo 1.000.000 de 1.000.000 arquivos, 100%"},
             {0, 0, 0.0, "Conferindo 0 de 0 arquivos, 0%"},
         }) {
        EXPECT_EQ(EnvioConferido::textoDoProgresso(caso.feitos, caso.total, caso.fracao),
                  caso.texto);
    }
}

}  // namespace
