/*
 * Runs MotorDeEnvio against the fixture's local service and controllable clock. A typical test
 * writes files to disk, programs the service's answers or failures by route, and starts an upload.
 * It then compares three views of the run: the Resultado or exception that comes back, the
 * requests the service logged, and the byte and file counts in Andamento. The request log, the
 * programmed failures and the list of waits last for the whole test, so loops over cases clear the
 * first two where needed and remember an index into the third. Cancellation reaches the engine
 * through a Tarefa::Escopo around the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupNoServico.h"
#include "BytesAleatorios.h"
#include "EsperarAte.h"
#include "FeskCore/Andamento.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/Vagas.h"

using namespace FeskCore;
using namespace std::string_literals;
using FeskTestes::bytesAleatorios;
using FeskTestes::pausasEntreTentativas;
using nlohmann::json;

namespace {

// 65536 bytes, so the one-request limit set below is 131072.
constexpr std::int64_t parte = 64 * 1024;

// A 4 x 4 red PNG: enough for a thumbnail.
const std::string png =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00"
    "\x04\x08\x02\x00\x00\x00\x26\x93\x09\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
    "\xc0\x00\x47\x0c\xc4\x71\x00\xae\x93\x0f\xf1\xd0\x5f\x23\x9e\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82"s;

// The service goes in parts above 2 parts' worth, so multi-part files stay small.
class Envio : public ::testing::Test, protected FeskTestes::BackupNoServico {
protected:
    // The limit itself still goes in one request: 131072 bytes make one PUT, while one byte more
    // would need three parts.
    Envio() : BackupNoServico("teste", {.tamanhoDaParte = parte, .limiteUnico = 2 * parte}) {}

    // The declared size is taken from the bytes just written. Tests that need a size that
    // disagrees with the disk change tamanho afterwards.
    ArquivoLocal escrever(const std::string& caminho, const std::string& dados) {
        return {.url = local.escrever(caminho, dados),
                .caminho = caminho,
                .tamanho = static_cast<std::int64_t>(dados.size())};
    }

    // Counts go into the fixture's andamento, which keeps adding up over several calls in one
    // test. Loops that check the totals per case pass their own Andamento to the engine instead.
    MotorDeEnvio::Resultado enviar(const std::vector<ArquivoLocal>& arquivos) {
        return motor->enviar(pasta, arquivos, andamento, {});
    }

    // Keeps the order of the service's log, so index 0 is the first request of that route.
    // json::parse throws on a body that is not JSON, which makes this fit for the step routes and
    // not for file bytes.
    std::vector<json> corpos(std::string_view rota) {
        std::vector<json> saida;
        for (const auto& pedido : servico->pedidos(rota))
            saida.push_back(json::parse(pedido.corpo));
        return saida;
    }

    // value() turns a file the service does not know into an exception, so an empty id can never
    // slip into a comparison.
    std::string idNoServico(const std::string& caminho) {
        return servico->arquivo(pasta, caminho).value().id;
    }

    Andamento andamento;
    // Built from the base class's api, which exists before any member of this class is
    // initialised.
    std::unique_ptr<MotorDeEnvio> motor = std::make_unique<MotorDeEnvio>(api);
};

TEST_F(Envio, PastaMistaChegaInteiraEOAndamentoFechaNoTotal) {
    // The sizes sit on the edges of the cut: nothing at all, exactly the one-request limit,
    // exactly three parts with no tail, and five parts plus 17 bytes, which makes a sixth part.
    const std::vector<std::pair<std::string, std::string>> conteudos{
        {"vazio.txt", ""},
        {"a.txt", bytesAleatorios(1000, 1)},
        {"sub/limite.bin", bytesAleatorios(2 * parte, 2)},
        {"sub/grande.bin", bytesAleatorios(5 * parte + 17, 3)},
        {"exato.bin", bytesAleatorios(3 * parte, 4)},
        {"foto.png", png},
        {"ja-guardado.txt", "guardado"},
    };
    // The service already holds this path with the same bytes, so no PUT is due. Its 8 bytes and
    // the file itself still count in the totals checked at the end.
    servico->guardar(pasta, "ja-guardado.txt", "guardado");
    std::vector<ArquivoLocal> arquivos;
    std::int64_t total = 0;
    for (const auto& [caminho, dados] : conteudos) {
        arquivos.push_back(escrever(caminho, dados));
        total += static_cast<std::int64_t>(dados.size());
    }

    // Samples feito during the run, because a count that overshoots and is corrected later would
    // not show in the final value. The load and store in the loop are not one atomic step, which
    // is fine with this single writer.
    std::atomic<std::int64_t> maiorFeito = 0;
    std::jthread observador([&](std::stop_token parar) {
        while (!parar.stop_requested()) {
            maiorFeito = std::max<std::int64_t>(maiorFeito, andamento.foto().feito);
        }
    });
    const auto resultado = enviar(arquivos);
    // Stopped and joined before maiorFeito is read, so no sample can arrive after the checks
    // begin.
    observador.request_stop();
    observador.join();

    EXPECT_EQ(resultado, (MotorDeEnvio::Resultado{.falhas = {}, .arquivos = 7}));
    for (const auto& [caminho, dados] : conteudos)
        EXPECT_EQ(servico->conteudo(pasta, caminho), dados) << caminho;
    EXPECT_EQ(servico->arquivo(pasta, "sub/grande.bin")->partSize, parte);
    // A file of exactly 2 * parte must have been stored without a part size; value_or accepts
    // either an absent one or 0.
    EXPECT_EQ(servico->arquivo(pasta, "sub/limite.bin")->partSize.value_or(0), 0);
    // 1 PUT for each of the four one-request files, 6 + 3 parts, none for the stored file.
    EXPECT_EQ(servico->pedidos("put").size(), 13u);
    EXPECT_TRUE(servico->arquivo(pasta, "foto.png")->miniatura);
    EXPECT_FALSE(servico->arquivo(pasta, "a.txt")->miniatura);

    const auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, total);
    EXPECT_LE(maiorFeito, total);
    EXPECT_EQ(foto.arquivosProntos, 7);
    EXPECT_TRUE(servico->pedidos("step:fail").empty());
}

TEST_F(Envio, RegistraEmLotesDe200UmDepoisDoOutro) {
    std::vector<ArquivoLocal> arquivos;
    for (int i = 0; i < 450; ++i)
        arquivos.push_back(escrever("f" + std::to_string(i) + ".txt", std::to_string(i)));

    const auto resultado = enviar(arquivos);

    EXPECT_TRUE(resultado.falhas.empty());
    EXPECT_EQ(resultado.arquivos, 450);
    // tamanhos holds the size of each registration and putsAntes the number of PUTs logged before
    // it. Walking the one log of all routes is what shows the order between registrations and
    // uploads.
    std::vector<std::size_t> tamanhos, putsAntes;
    std::size_t puts = 0;
    for (const auto& pedido : servico->pedidos()) {
        if (pedido.rota == "put") ++puts;
        if (pedido.rota != "step:register") continue;
        tamanhos.push_back(json::parse(pedido.corpo)["files"].size());
        putsAntes.push_back(puts);
    }
    EXPECT_EQ(tamanhos, (std::vector<std::size_t>{200, 200, 50}));
    // A batch is registered only once every file of the one before has gone up.
    EXPECT_EQ(putsAntes, (std::vector<std::size_t>{0, 200, 400}));
    // ASSERT stops at the first wrong file instead of printing up to 450 failures.
    for (int i = 0; i < 450; ++i) {
        const std::string caminho = "f" + std::to_string(i) + ".txt";
        ASSERT_EQ(servico->conteudo(pasta, caminho), std::to_string(i)) << caminho;
    }
}

TEST_F(Envio, RespostasCasamPorFormaCanonicaESemRespostaNadaAcontece) {
    // The same name in two Unicode spellings: e followed by the combining accent U+0301, and the
    // single letter U+00E9. The bytes differ, so a plain string comparison would not match the
    // answer to the file.
    const std::string decomposto = "cafe\xcc\x81.txt", composto = "caf\xc3\xa9.txt";
    // The programmed answer spells the first file in composed form, adds a path nobody sent and
    // says nothing about sem-resposta.txt.
    servico->programar(
        {.rota = "step:register",
         .corpo = json{{"files",
                        {{{"path", composto}, {"id", "x1"}, {"state", "done"}},
                         {{"path", "fantasma.txt"}, {"id", "x2"}, {"state", "done"}}}}}
                      .dump()});
    const auto resultado =
        enviar({escrever(decomposto, "12345"), escrever("sem-resposta.txt", "7")});

    // Both files count in arquivos and neither is a failure, but only the matched one is finished:
    // its 5 bytes enter feito, while the unanswered file's single byte does not.
    EXPECT_EQ(resultado, (MotorDeEnvio::Resultado{.falhas = {}, .arquivos = 2}));
    const auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, 5);
    EXPECT_EQ(foto.arquivosProntos, 1);
    EXPECT_TRUE(servico->pedidos("put").empty());
    EXPECT_TRUE(servico->pedidos("step:fail").empty());
}

TEST_F(Envio, UmaTentativaRecusadaERepetidaUmaVezDepoisDe2s) {
    struct Caso {
        std::string nome;
        DriveLocal::Falha falha;
        // Whether the retry must ask step:single for a fresh address, or may send to the same one
        // again.
        bool novoEndereco;
    };
    // 400, 401 and 403 count as a refused address and lead to a new one. The other statuses, and
    // an answer whose ETag is missing or does not match, are retried on the address already held.
    const std::vector<Caso> casos{
        {"403", {.rota = "put", .status = 403}, true},
        {"401", {.rota = "put", .status = 401}, true},
        {"400", {.rota = "put", .status = 400}, true},
        {"402", {.rota = "put", .status = 402}, false},
        {"500", {.rota = "put", .status = 500}, false},
        {"sem ETag", {.rota = "put", .etag = ""}, false},
        {"ETag errado", {.rota = "put", .etag = "\"00112233445566778899aabbccddeeff\""}, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        servico->limparPedidos();
        // The failure has no vezes, so it strikes one PUT and the second try goes through.
        servico->programar(caso.falha);
        // The list of waits keeps growing from case to case; this index marks where the present
        // case's pauses start.
        const std::size_t esperasAntes = tempo->esperas().size();
        const std::string dados = bytesAleatorios(3000, 5);

        const auto resultado = enviar({escrever(caso.nome + ".bin", dados)});

        EXPECT_TRUE(resultado.falhas.empty());
        EXPECT_EQ(servico->conteudo(pasta, caso.nome + ".bin"), dados);
        EXPECT_EQ(pausasEntreTentativas(*tempo, esperasAntes), std::vector<double>{2});
        const auto puts = servico->pedidos("put");
        ASSERT_EQ(puts.size(), 2u);
        // The address shows in the path of the request, so differing paths mean the retry used a
        // renewed one.
        EXPECT_EQ(puts[0].caminho != puts[1].caminho, caso.novoEndereco);
        EXPECT_EQ(servico->pedidos("step:single").size(), caso.novoEndereco ? 1u : 0u);
    }
}

// The 62 s are 2 + 4 + 8 + 16 + 32: the pause doubles after each refused try, and the last one is
// waited out even though no sixth PUT follows.
TEST_F(Envio, CincoTentativasFalhasDesistemDepoisDe62sEOArquivoEReportado) {
    struct Caso {
        int status;
        std::size_t renovacoes;  // a refused address is renewed after the fifth try too
    };
    // Same pauses and number of tries for both statuses. With 500 the address is kept; with 403
    // there are five renewals for five PUTs.
    for (const Caso caso : {Caso{500, 0}, Caso{403, 5}}) {
        SCOPED_TRACE(caso.status);
        servico->limparFalhas();
        servico->limparPedidos();
        // vezes = 0 means the failure does not run out, so no try can succeed.
        servico->programar({.rota = "put", .vezes = 0, .status = caso.status});
        const std::size_t esperasAntes = tempo->esperas().size();
        const std::string caminho = "falha-" + std::to_string(caso.status) + ".txt";
        Andamento proprio;

        const auto resultado = motor->enviar(pasta, {escrever(caminho, "conteúdo")}, proprio, {});

        EXPECT_EQ(resultado.falhas, std::vector<std::string>{caminho});
        EXPECT_EQ(pausasEntreTentativas(*tempo, esperasAntes),
                  (std::vector<double>{2, 4, 8, 16, 32}));
        EXPECT_EQ(servico->pedidos("put").size(), 5u);
        EXPECT_EQ(servico->pedidos("step:single").size(), caso.renovacoes);
        // A file whose bytes never arrived must not be put up for checking; it goes straight to
        // step:fail, under the id of its registration.
        EXPECT_TRUE(servico->pedidos("step:verify").empty());
        const auto falhas = corpos("step:fail");
        ASSERT_EQ(falhas.size(), 1u);
        EXPECT_EQ(falhas[0]["ids"], json::array({idNoServico(caminho)}));
        EXPECT_EQ(servico->arquivo(pasta, caminho)->status, "failed");
        EXPECT_EQ(proprio.foto().feito, 0);
        EXPECT_EQ(proprio.foto().arquivosProntos, 0);
    }
}

TEST_F(Envio, ConferenciasReprovadasDesistemNoLimite) {
    struct Caso {
        std::string nome;
        json veredito;
        // Counts step:register requests in total, so 3 is the first one plus two caused by
        // "restart".
        std::size_t registros;  // the batch's own registration included
    };
    const std::vector<Caso> casos{
        // "restart" three times: registered again twice, then given up.
        {"recomecar", {{"redo", "restart"}}, 3},
        // Any other refusal: three uploads of the same registration.
        {"arquivo", {{"redo", "file"}}, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        servico->limparPedidos();
        // Each upload itself succeeds here and the refusal comes from the check after it, so the
        // limit under test is that of checks, not of PUT retries.
        servico->programar({.rota = "step:verify", .vezes = 0, .veredito = caso.veredito});
        const std::string caminho = caso.nome + ".txt";
        Andamento proprio;

        const auto resultado = motor->enviar(pasta, {escrever(caminho, "abc")}, proprio, {});

        EXPECT_EQ(resultado.falhas, std::vector<std::string>{caminho});
        const auto registros = corpos("step:register");
        EXPECT_EQ(registros.size(), caso.registros);
        // Registering again after "restart" must be a plain registration, without the force key.
        for (const auto& registro : registros)
            EXPECT_FALSE(registro["files"][0].contains("force"));
        EXPECT_EQ(servico->pedidos("put").size(), 3u);
        const auto conferencias = corpos("step:verify");
        ASSERT_EQ(conferencias.size(), 3u);
        const json primeiroId = conferencias[0]["files"][0]["id"];
        // A restart brings a new registration and with it a new id, while "file" sends the same
        // one again. Comparing the first and third checks tells the two apart.
        EXPECT_EQ(conferencias[2]["files"][0]["id"] != primeiroId, caso.registros > 1);
        // The report names the id of the batch's answer, not a later registration's.
        const auto falhas = corpos("step:fail");
        ASSERT_EQ(falhas.size(), 1u);
        EXPECT_EQ(falhas[0]["ids"], json::array({primeiroId}));
        // The bytes went up three times, yet a file that is given up must leave nothing in feito
        // and no entry among the active files.
        EXPECT_EQ(proprio.foto().feito, 0);
        EXPECT_TRUE(proprio.foto().arquivos.empty());
    }
}

TEST_F(Envio, EnvioEmPartesInterrompidoRetomaSoComAsPartesQueFaltam) {
    for (const bool alterar : {false, true}) {
        SCOPED_TRACE(alterar ? "parte guardada alterada" : "sem alteração");
        const std::string caminho = alterar ? "alterado.bin" : "grande.bin";
        // 655460 bytes: ten full parts and a tail of 100 bytes, eleven parts in all.
        std::string dados = bytesAleatorios(10 * parte + 100, alterar ? 8 : 9);
        const ArquivoLocal arquivo = escrever(caminho, dados);
        const std::size_t partes = 11;

        // Three parts are stored, every later PUT is refused. The run is cancelled once each of
        // the eight refused parts waits in its first retry pause: no PUT is under way then, so
        // nothing of this run can still reach the service while the next one is counted.
        servico->limparFalhas();
        // PUTs are counted from 1, so the first three are accepted and those from the fourth on
        // get a 500 without end.
        servico->programar({.rota = "put", .aPartirDe = 4, .vezes = 0, .status = 500});
        std::atomic<std::size_t> pausas = 0;
        std::stop_source fonte;
        // The hook runs in the pausing upload and holds it until eight pauses have begun, which is
        // 11 - 3. Several of them may then call request_stop; repeated calls do no harm.
        tempo->aoDormir([&](double) {
            ++pausas;
            FeskTestes::esperarAte([&] { return pausas == partes - 3; });
            fonte.request_stop();
        });
        {
            // The token applies to the work started inside this block, so the registrations made
            // after it are not cancelled.
            Tarefa::Escopo escopo(fonte.get_token());
            EXPECT_THROW(motor->enviar(pasta, {arquivo}, andamento, {}), Cancelado);
        }
        // The hook captures pausas and fonte by reference, and both end with this loop pass, so it
        // has to be removed before they do. The second run must also not be cancelled by it.
        tempo->aoDormir({});
        servico->limparFalhas();
        // The slots are shared beyond this engine, so one kept by a cancelled upload would be
        // missing for later uploads.
        EXPECT_EQ(Vagas::compartilhadas().ocupadas(), 0);
        std::vector<DriveAPI::ParteFeita> guardadas;
        // Registering the unfinished file again makes the service list the parts it holds. An
        // answer without that list leaves guardadas as it was, and the question is repeated until
        // three parts show up.
        FeskTestes::esperarAte([&] {
            guardadas = api.registrar(pasta, {arquivo}, {}).at(0).done.value_or(guardadas);
            return guardadas.size() == 3;
        });

        std::size_t aEnviar = partes - guardadas.size();
        // Part numbers start at 1, so part n begins at byte (n - 1) * parte; n = 3 gives 131072.
        // XOR with a non-zero value is certain to change the byte.
        if (alterar) {
            // Same size, other bytes in a part the service holds: that part goes again.
            dados[static_cast<std::size_t>((guardadas[0].n - 1) * parte)] ^= 0x5a;
            local.escrever(caminho, dados);
            ++aEnviar;
        }
        servico->limparPedidos();
        // A new engine and a new Andamento remember nothing of the first run, so whatever is
        // skipped was learnt from the service and the file on disk.
        MotorDeEnvio outroMotor(api);
        Andamento outroAndamento;
        const auto resultado = outroMotor.enviar(pasta, {arquivo}, outroAndamento, {});

        EXPECT_TRUE(resultado.falhas.empty());
        EXPECT_EQ(servico->conteudo(pasta, caminho), dados);
        // Eight PUTs for the untouched file and nine for the altered one.
        EXPECT_EQ(servico->pedidos("put").size(), aEnviar);
        // Parts that were already stored count as done, so feito reaches the full size although
        // fewer bytes were sent.
        EXPECT_EQ(outroAndamento.foto().feito, static_cast<std::int64_t>(dados.size()));
    }
}

TEST_F(Envio, PartesRecusadasNaConferenciaSaoEnviadasDeNovo) {
    struct Caso {
        std::string nome;
        // Number of checks that are refused; 0 refuses them without end.
        int vezes;
        bool confirmado;
        std::size_t conferencias;
    };
    const std::vector<Caso> casos{
        {"uma recusa", 1, true, 2},
        // Three passes of the listed parts, then the fourth refusal gives the file up.
        {"recusas sem fim", 0, false, 4},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        servico->limparPedidos();
        servico->programar(
            {.rota = "step:verify", .vezes = caso.vezes, .veredito = json{{"redo", {2, 4}}}});
        // 196613 bytes make four parts, the last of only 5 bytes. The refused list {2, 4} thus
        // covers one full part and the short tail.
        const std::string dados = bytesAleatorios(3 * parte + 5, 11);
        const std::string caminho = caso.nome + ".bin";
        Andamento proprio;

        const auto resultado = motor->enviar(pasta, {escrever(caminho, dados)}, proprio, {});

        EXPECT_EQ(resultado.falhas.empty(), caso.confirmado);
        // The last check sends nothing more, whether it accepts or gives up, so there is one pass
        // fewer than checks. PUTs are 4 + 2 * 1 = 6 for one refusal and 4 + 2 * 3 = 10 for endless
        // ones.
        const std::size_t passes = caso.conferencias - 1;
        EXPECT_EQ(servico->pedidos("step:verify").size(), caso.conferencias);
        EXPECT_EQ(servico->pedidos("put").size(), 4 + 2 * passes);
        // The registration handed out every address; each pass asks for the listed parts only.
        EXPECT_EQ(corpos("step:parts"),
                  std::vector<json>(passes, json{{"step", "parts"},
                                                 {"fileId", idNoServico(caminho)},
                                                 {"parts", {2, 4}}}));
        const auto size = static_cast<std::int64_t>(dados.size());
        if (caso.confirmado) {
            EXPECT_EQ(servico->conteudo(pasta, caminho), dados);
            EXPECT_EQ(proprio.foto().feito, size);
        } else {
            // The last refusal's parts stay taken back.
            EXPECT_EQ(proprio.foto().feito, size - (parte + 5));
            EXPECT_EQ(corpos("step:fail").size(), 1u);
        }
    }
}

TEST_F(Envio, EnderecosQueFaltamSaoPedidosEmGruposDe50) {
    const std::string dados = bytesAleatorios(120 * parte, 12);
    const ArquivoLocal arquivo = escrever("cento-e-vinte.bin", dados);
    auto registro = api.registrar(pasta, {arquivo}, {}).at(0);
    // Without the addresses from the registration, all 120 parts have to ask for theirs through
    // step:parts. Calling emPartes directly is what allows the registration to be changed first.
    registro.partUrls.reset();

    EXPECT_EQ(motor->emPartes(registro, arquivo, *registro.partSize, andamento),
              MotorDeEnvio::Desfecho::confirmado);

    std::vector<json> grupos;
    for (const auto& corpo : corpos("step:parts"))
        grupos.push_back(corpo["parts"]);
    const auto numeros = [](int de, int ate) {
        json lista = json::array();
        for (int n = de; n <= ate; ++n)
            lista.push_back(n);
        return lista;
    };
    // The groups are asked for in part order, and the last holds just the 20 that remain.
    EXPECT_EQ(grupos, (std::vector<json>{numeros(1, 50), numeros(51, 100), numeros(101, 120)}));
    EXPECT_EQ(servico->pedidos("put").size(), 120u);
    EXPECT_EQ(servico->conteudo(pasta, "cento-e-vinte.bin"), dados);
}

TEST_F(Envio, TamanhoDeParteEnormeDaUmaSoParte) {
    // The part size comes from the service; the largest one must not overflow the cut.
    const ArquivoLocal arquivo = escrever("tres.bin", bytesAleatorios(3 * parte, 14));
    auto registro = api.registrar(pasta, {arquivo}, {}).at(0);
    // With no addresses at hand the engine must ask for them, and the part numbers it asks for
    // reveal how it cut the file.
    registro.partUrls.reset();

    // Rounding up by adding partSize - 1 to the file size would pass the largest int64 here. The
    // outcome is not compared, since the registration was made for three parts.
    motor->emPartes(registro, arquivo, std::numeric_limits<std::int64_t>::max(), andamento);

    const auto pedidos = corpos("step:parts");
    ASSERT_FALSE(pedidos.empty());
    for (const auto& pedido : pedidos)
        EXPECT_EQ(pedido["parts"], json::array({1}));
}

TEST_F(Envio, TamanhoDeParteQueCortaEmMaisDe10000PartesDesisteDeUmaVez) {
    // 104857600 bytes at the programmed partSize of 1 would be as many parts, far above 10000.
    constexpr std::int64_t tamanho = 100 * 1024 * 1024;
    // Sparse: no byte of it is ever read.
    const std::filesystem::path url = local.escrever("grande.bin", "");
    std::filesystem::resize_file(url, tamanho);
    servico->programar(
        {.rota = "step:register", .corpo = R"({"files": [{"path": "grande.bin", "id": "g1",
                                     "state": "multipart", "partSize": 1}]})"});

    const auto resultado = enviar({{.url = url, .caminho = "grande.bin", .tamanho = tamanho}});

    // The file is given up before any address, PUT or check, but it still counts in arquivos and
    // is reported under g1, the id from the programmed answer.
    EXPECT_EQ(resultado, (MotorDeEnvio::Resultado{.falhas = {"grande.bin"}, .arquivos = 1}));
    EXPECT_TRUE(servico->pedidos("step:parts").empty());
    EXPECT_TRUE(servico->pedidos("put").empty());
    EXPECT_TRUE(servico->pedidos("step:verify").empty());
    const auto falhas = corpos("step:fail");
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0]["ids"], json::array({"g1"}));
    EXPECT_EQ(andamento.foto().feito, 0);
    EXPECT_EQ(andamento.foto().arquivosProntos, 0);
}

TEST_F(Envio, ParteSemEnderecoNaRespostaDoGrupoPedeOSeuSozinha) {
    // The registration hands out 50 addresses; the group request for the other 10 answers none.
    servico->programar({.rota = "step:parts", .corpo = R"({"urls": []})"});
    const std::string dados = bytesAleatorios(60 * parte, 13);

    const auto resultado = enviar({escrever("sessenta.bin", dados)});

    EXPECT_TRUE(resultado.falhas.empty());
    const auto pedidos = corpos("step:parts");
    // One group request plus ten single ones. The ASSERT also guards the indexing below.
    ASSERT_EQ(pedidos.size(), 11u);
    EXPECT_EQ(pedidos[0]["parts"], json(std::vector<int>{51, 52, 53, 54, 55, 56, 57, 58, 59, 60}));
    std::vector<int> sozinhas;
    for (std::size_t i = 1; i < pedidos.size(); ++i) {
        ASSERT_EQ(pedidos[i]["parts"].size(), 1u);
        sozinhas.push_back(pedidos[i]["parts"][0]);
    }
    // Parts go up side by side, so the order of their single requests is not fixed and only the
    // set can be compared.
    std::sort(sozinhas.begin(), sozinhas.end());
    EXPECT_EQ(sozinhas, (std::vector<int>{51, 52, 53, 54, 55, 56, 57, 58, 59, 60}));
    EXPECT_EQ(servico->conteudo(pasta, "sessenta.bin"), dados);
}

TEST_F(Envio, ArquivoQueNaoAbreDesisteNaHoraSemPedidoEOLoteSegue) {
    struct Caso {
        std::string nome;
        std::size_t bytes;
        // Gone before the run (a readable file goes beside it), else taken away while its first
        // PUT is refused.
        bool sumiuAntes;
    };
    const std::vector<Caso> casos{
        {"unico.bin", 500, true},
        {"partes.bin", 3 * parte, true},
        {"some-no-meio.bin", 500, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        servico->limparPedidos();
        const ArquivoLocal arquivo = escrever(caso.nome, bytesAleatorios(caso.bytes, 21));
        std::vector<ArquivoLocal> arquivos{arquivo};
        if (caso.sumiuAntes) {
            std::filesystem::remove(arquivo.url);
            arquivos.push_back(escrever("legivel-" + caso.nome, "ok"));
        } else {
            // The file is removed as its first PUT arrives, so the refusal's retry is what finds
            // it gone. The lambda keeps its own copy of the path.
            servico->programar({.rota = "put", .status = 500, .aoChegar = [url = arquivo.url] {
                                    std::filesystem::remove(url);
                                }});
        }
        const std::size_t esperasAntes = tempo->esperas().size();
        Andamento proprio;

        const auto resultado = motor->enviar(pasta, arquivos, proprio, {});

        // A file that cannot be opened is listed in ilegiveis and not in falhas, though the
        // service is told through step:fail just the same.
        EXPECT_EQ(resultado, (MotorDeEnvio::Resultado{
                                 .ilegiveis = {caso.nome},
                                 .arquivos = static_cast<std::int64_t>(arquivos.size())}));
        // The readable file's, or the refused first try: nothing goes for a file that will not
        // open.
        EXPECT_EQ(servico->pedidos("put").size(), 1u);
        EXPECT_EQ(pausasEntreTentativas(*tempo, esperasAntes),
                  caso.sumiuAntes ? std::vector<double>{} : std::vector<double>{2});
        const auto falhas = corpos("step:fail");
        ASSERT_EQ(falhas.size(), 1u);
        EXPECT_EQ(falhas[0]["ids"], json::array({idNoServico(caso.nome)}));
        if (caso.sumiuAntes) {
            EXPECT_EQ(servico->conteudo(pasta, "legivel-" + caso.nome), "ok");
        }
        // 2 is the length of "ok", the readable neighbour's content; the unreadable file adds
        // nothing.
        EXPECT_EQ(proprio.foto().feito, caso.sumiuAntes ? 2 : 0);
        EXPECT_EQ(Vagas::compartilhadas().ocupadas(), 0);
    }
}

TEST_F(Envio, ArquivoQueMudaDuranteOEnvioEncerraOEnvioComOErroDoFluxo) {
    struct Caso {
        std::string nome;
        std::size_t bytes;
        // The size declared to the service, larger than what is on disk. In the second case 196708
        // bytes make a fourth part of 100 bytes that the file does not have.
        std::int64_t registrado;
    };
    const std::vector<Caso> casos{
        {"unico.bin", 500, 1000},
        {"partes.bin", 3 * parte, 3 * parte + 100},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparPedidos();
        ArquivoLocal arquivo = escrever(caso.nome, bytesAleatorios(caso.bytes, 14));
        arquivo.tamanho = caso.registrado;
        const std::size_t esperasAntes = tempo->esperas().size();
        // Unlike an unreadable file, a changed one ends the whole run with an exception. Reaching
        // ADD_FAILURE means nothing was thrown, and an exception of another type escapes the catch
        // and fails the test too.
        try {
            enviar({arquivo, escrever("outro-" + caso.nome, "ok")});
            ADD_FAILURE() << "no error";
        } catch (const ErroDrive& erro) {
            EXPECT_EQ(erro.mensagem, caso.nome + " mudou durante o envio");
            EXPECT_EQ(erro.status, 0);
        }
        EXPECT_TRUE(pausasEntreTentativas(*tempo, esperasAntes).empty())
            << "the changed file was retried";
        EXPECT_TRUE(servico->pedidos("step:fail").empty());
        EXPECT_EQ(Vagas::compartilhadas().ocupadas(), 0);
    }
}

TEST_F(Envio, CancelarNoMeioDoLoteTerminaDepoisDosEnviosEmCurso) {
    std::vector<ArquivoLocal> arquivos;
    for (int i = 0; i < 250; ++i)
        arquivos.push_back(escrever("lento" + std::to_string(i) + ".bin", std::string(2000, 'x')));
    // At 1000 bytes per second a file of 2000 bytes takes about 2 s, which keeps uploads under way
    // when the stop comes.
    servico->programar({.rota = "put", .vezes = 0, .bytesPorSegundo = 1000});
    std::stop_source fonte;
    // Waits for the least number of simultaneous uploads before stopping. Declared after fonte,
    // the thread is joined before fonte is destroyed.
    std::jthread cancelar([&] {
        FeskTestes::esperarAte([&] {
            return servico->pedidos("put").size() >= static_cast<std::size_t>(Vagas::limiteMinimo);
        });
        fonte.request_stop();
    });
    {
        Tarefa::Escopo escopo(fonte.get_token());
        EXPECT_THROW(enviar(arquivos), Cancelado);
    }

    // Every running upload ended before enviar did: slots back, no active file, no bytes left
    // in flight; the second batch was never registered.
    EXPECT_EQ(Vagas::compartilhadas().ocupadas(), 0);
    const auto foto = andamento.foto();
    EXPECT_TRUE(foto.arquivos.empty());
    EXPECT_EQ(foto.feito, 0);
    EXPECT_EQ(servico->pedidos("step:register").size(), 1u);
    EXPECT_TRUE(servico->pedidos("step:fail").empty());
}

TEST_F(Envio, UmArquivoRegistradoQueNaoTerminaEOuvidoComSeuUltimoIdQuandoOEnvioPara) {
    const auto a = escrever("a.bin", "aaaa");
    // The first check asks for a new registration; the upload after it is held.
    servico->programar({.rota = "step:verify", .veredito = json{{"redo", "restart"}}});
    // The first PUT passes and leads to the refused check; the second, made under the new
    // registration, stays unanswered until soltar.
    servico->programar({.rota = "put", .aPartirDe = 2, .segurar = true});
    std::stop_source fonte;
    std::jthread cancelar([&] {
        FeskTestes::esperarAte([&] { return servico->segurados("put") == 1; });
        fonte.request_stop();
    });
    std::vector<std::pair<std::string, std::string>> abandonados;
    {
        Tarefa::Escopo escopo(fonte.get_token());
        // The last argument is called with the path and id of a registered file that was left
        // unfinished, and the run still ends in Cancelado.
        EXPECT_THROW(motor->enviar(pasta, {a}, andamento, {}, {}, {},
                                   [&](const std::string& caminho, const std::string& id) {
                                       abandonados.emplace_back(caminho, id);
                                   }),
                     Cancelado);
    }
    // Released only after enviar has thrown, so cancelling has to end an upload that has had no
    // answer.
    servico->soltar();
    ASSERT_EQ(servico->pedidos("step:register").size(), 2u);
    // The id is read from the second registration's own answer, since the first one was replaced
    // by the restart.
    const auto segundo = json::parse(servico->pedidos("step:register")[1].resposta);
    EXPECT_EQ(abandonados, (std::vector<std::pair<std::string, std::string>>{
                               {"a.bin", segundo.at("files").at(0).at("id").get<std::string>()}}));
    EXPECT_EQ(idNoServico("a.bin"), abandonados.at(0).second);
    EXPECT_TRUE(servico->pedidos("step:fail").empty()) << "reporting it is the caller's";
}

}  // namespace
