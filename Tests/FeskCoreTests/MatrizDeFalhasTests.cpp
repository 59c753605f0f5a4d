/*
 * Runs uploads, verified uploads and restores against a local service with programmed faults, one
 * table of cases for each. Every test follows the same path: store what the case needs, clear the
 * faults, program the case's own, run, then compare the outcome with the row and with the bytes
 * really held. Whatever happened, the faults are then cleared and a second run must complete the
 * job. The tables share one fixture, which owns the service and a mixed tree of small, empty and
 * multi-part files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArvoreDeEnvio.h"
#include "BackupNoServico.h"
#include "BytesAleatorios.h"
#include "FeskCore/Andamento.h"
#include "FeskCore/EnvioConferido.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/Restauro.h"
#include "FeskCore/Vagas.h"

using namespace FeskCore;
using DriveLocal::Falha;
using FeskTestes::bytesAleatorios;
using nlohmann::json;

namespace {

// Small parts keep the data light while still giving many parts; the limit for a single request is
// derived from this value as well.
constexpr std::int64_t parteDaMatriz = 16 * 1024;

// One-request files, an empty one among them, and multi-part files; the largest has more parts
// than the registration hands out addresses for, so the engine asks for the rest.
FeskTestes::ArvoreDeEnvio::Conteudos arvoreMista() {
    // c.bin is exactly at the single-request limit and so still goes in one. d.bin is 3 parts plus
    // 7 bytes, 4 in all, e.bin is an exact 5, and f.bin is 52 plus 3 bytes, 53 in all. The restore
    // test calls this again for its expected bytes, so repeated calls must return the same
    // content.
    return {
        {"vazio.txt", ""},
        {"notas/a.txt", bytesAleatorios(1000, 1)},
        {"notas/b.txt", bytesAleatorios(5000, 2)},
        {"c.bin", bytesAleatorios(2 * parteDaMatriz, 3)},
        {"fotos/d.bin", bytesAleatorios(3 * parteDaMatriz + 7, 4)},
        {"fotos/e.bin", bytesAleatorios(5 * parteDaMatriz, 5)},
        {"video/f.bin", bytesAleatorios(52 * parteDaMatriz + 3, 6)},
    };
}

// How the first run, the one with the faults, must end. The run that follows has to succeed in
// each case and needs no value here.
enum class Desfecho {
    // No error, nothing given up.
    tudoConfirmado,
    // No error, exactly `desistencias` given up.
    desistencias,
    // enviar throws ErroDrive with `status` and `mensagem`.
    erro,
    // Which files meet the fault depends on timing: only what must hold whatever the outcome.
    qualquer,
};

// One row of the upload table. The name becomes part of the test's name, so it must be unique in
// the table and made of letters and digits.
struct CasoDeEnvio {
    std::string nome;
    std::vector<Falha> falhas;
    // When set, every other file is stored first, so this file alone meets the faults.
    std::optional<std::string> soEste;
    Desfecho desfecho = Desfecho::tudoConfirmado;
    // Compared as a sequence, so the paths must be in the order in which the engine returns them.
    std::vector<std::string> desistencias{};
    long status = 0;
    std::string mensagem{};
};

// GoogleTest finds this overload by argument type and prints the case's name instead of dumping
// the struct's bytes.
void PrintTo(const CasoDeEnvio& caso, std::ostream* saida) {
    *saida << caso.nome;
}

std::vector<CasoDeEnvio> casos() {
    const std::string programada = "falha programada";
    const std::string inesperada = "Resposta inesperada do fesk.drive";
    // A well-formed digest in the quotes an ETag header carries, so the value is rejected for not
    // matching and not for its shape.
    const std::string etagErrado = "\"00112233445566778899aabbccddeeff\"";
    // A fault's vezes is how many calls it hits, and 0 keeps it on until cleared. Three failures
    // in a row are within the engine's retries, so the TresVezes rows expect full success while
    // the Sempre rows expect an error or a give-up. Rows that name the files given up mostly
    // isolate one file with soEste, because otherwise timing would decide which file meets the
    // fault.
    std::vector<CasoDeEnvio> lista{
        {.nome = "SemFalhas", .falhas = {}},
        {.nome = "Register503TresVezes",
         .falhas = {{.rota = "step:register", .vezes = 3, .status = 503}}},
        {.nome = "RegisterDerrubado", .falhas = {{.rota = "step:register", .derrubar = true}}},
        {.nome = "Register503Sempre",
         .falhas = {{.rota = "step:register", .vezes = 0, .status = 503}},
         .desfecho = Desfecho::erro,
         .status = 503,
         .mensagem = programada},
        {.nome = "Register503SemCorpo",
         .falhas = {{.rota = "step:register", .vezes = 0, .status = 503, .semCorpoDeErro = true}},
         .desfecho = Desfecho::erro,
         .status = 503,
         .mensagem = "O fesk.drive respondeu com erro 503"},
        {.nome = "Register401SemCorpo",
         .falhas = {{.rota = "step:register", .status = 401, .semCorpoDeErro = true}},
         .desfecho = Desfecho::erro,
         .status = 401,
         .mensagem = "Chave do fesk.drive inválida ou revogada"},
        {.nome = "RegisterIlegivel",
         .falhas = {{.rota = "step:register", .corpo = "<html>"}},
         .desfecho = Desfecho::erro,
         .status = 200,
         .mensagem = inesperada},
        // The parts beyond the registration's addresses each ask alone and get none.
        {.nome = "PartsSemEnderecos",
         .falhas = {{.rota = "step:parts", .vezes = 0, .corpo = R"({"urls": []})"}},
         .soEste = "video/f.bin",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"video/f.bin"}},
        {.nome = "Parts503TresVezes",
         .falhas = {{.rota = "step:parts", .vezes = 3, .status = 503}}},
        {.nome = "Parts503Sempre",
         .falhas = {{.rota = "step:parts", .vezes = 0, .status = 503}},
         .desfecho = Desfecho::erro,
         .status = 503,
         .mensagem = programada},
        {.nome = "Verify503TresVezes",
         .falhas = {{.rota = "step:verify", .vezes = 3, .status = 503}}},
        {.nome = "VerifyDerrubado",
         .falhas = {{.rota = "step:verify", .vezes = 2, .derrubar = true}}},
        {.nome = "VerifyLento", .falhas = {{.rota = "step:verify", .vezes = 2, .demora = 0.3}}},
        {.nome = "VerifyIlegivel",
         .falhas = {{.rota = "step:verify", .corpo = "{}"}},
         .desfecho = Desfecho::erro,
         .status = 200,
         .mensagem = inesperada},
        {.nome = "SingleSemEndereco",
         .falhas = {{.rota = "put", .status = 403}, {.rota = "step:single", .corpo = "{}"}},
         .soEste = "notas/a.txt",
         .desfecho = Desfecho::erro,
         .status = 200,
         .mensagem = inesperada},
        {.nome = "Verify503Sempre",
         .falhas = {{.rota = "step:verify", .vezes = 0, .status = 503}},
         .desfecho = Desfecho::erro,
         .status = 503,
         .mensagem = programada},
        // A refused address is renewed through "single"; the renewal fails after its retries.
        {.nome = "Single503Sempre",
         .falhas = {{.rota = "put", .status = 403},
                    {.rota = "step:single", .vezes = 0, .status = 503}},
         .soEste = "notas/a.txt",
         .desfecho = Desfecho::erro,
         .status = 503,
         .mensagem = programada},
        {.nome = "SingleDerrubadoUmaVez",
         .falhas = {{.rota = "put", .status = 403}, {.rota = "step:single", .derrubar = true}},
         .soEste = "notas/a.txt"},
        {.nome = "PutDerrubadoTresVezes",
         .falhas = {{.rota = "put", .aPartirDe = 2, .vezes = 3, .derrubar = true}}},
        {.nome = "PutDerrubadoSempre",
         .falhas = {{.rota = "put", .vezes = 0, .derrubar = true}},
         .soEste = "c.bin",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"c.bin"}},
        // Stalls shorter than the idle time-out only slow the transfer down.
        {.nome = "PutParado", .falhas = {{.rota = "put", .vezes = 2, .demora = 0.3}}},
        {.nome = "PutLento", .falhas = {{.rota = "put", .vezes = 2, .bytesPorSegundo = 200000}}},
        {.nome = "PutETagErradoDuasVezes",
         .falhas = {{.rota = "put", .vezes = 2, .etag = etagErrado}}},
        {.nome = "PutSemETag", .falhas = {{.rota = "put", .aPartirDe = 3, .etag = ""}}},
        {.nome = "PutETagErradoSempre",
         .falhas = {{.rota = "put", .vezes = 0, .etag = etagErrado}},
         .soEste = "fotos/e.bin",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"fotos/e.bin"}},
        {.nome = "Put500Sempre",
         .falhas = {{.rota = "put", .vezes = 0, .status = 500}},
         .soEste = "fotos/d.bin",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"fotos/d.bin"}},
        // Every try refused with a renewal each time: every file gives up.
        {.nome = "Put403Sempre",
         .falhas = {{.rota = "put", .vezes = 0, .status = 403}},
         .desfecho = Desfecho::desistencias,
         .desistencias = {"vazio.txt", "notas/a.txt", "notas/b.txt", "c.bin", "fotos/d.bin",
                          "fotos/e.bin", "video/f.bin"}},
        // The failure report itself fails: still given up and listed.
        {.nome = "Put500SempreEFail503",
         .falhas = {{.rota = "put", .vezes = 0, .status = 500},
                    {.rota = "step:fail", .vezes = 0, .status = 503}},
         .soEste = "notas/b.txt",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"notas/b.txt"}},
        {.nome = "RefazerPartesUmaVez",
         .falhas = {{.rota = "step:verify", .vezes = 1, .veredito = json{{"redo", {1, 2}}}}}},
        {.nome = "RefazerPartesSempre",
         .falhas = {{.rota = "step:verify", .vezes = 0, .veredito = json{{"redo", {2}}}}},
         .soEste = "fotos/d.bin",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"fotos/d.bin"}},
        {.nome = "RefazerArquivoSempre",
         .falhas = {{.rota = "step:verify", .vezes = 0, .veredito = json{{"redo", "file"}}}},
         .soEste = "notas/a.txt",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"notas/a.txt"}},
        // Multi-part files in the refused batch give up, one-request files go again.
        {.nome = "RefazerArquivoUmaVez",
         .falhas = {{.rota = "step:verify", .vezes = 1, .veredito = json{{"redo", "file"}}}},
         .desfecho = Desfecho::qualquer},
        {.nome = "RefazerParteInexistente",
         .falhas = {{.rota = "step:verify", .vezes = 1, .veredito = json{{"redo", {999}}}}},
         .desfecho = Desfecho::qualquer},
        {.nome = "RecomecarUmaVez",
         .falhas = {{.rota = "step:verify", .vezes = 1, .veredito = json{{"redo", "restart"}}}}},
        {.nome = "RecomecarUmaVezEmPartes",
         .falhas = {{.rota = "step:verify", .vezes = 1, .veredito = json{{"redo", "restart"}}}},
         .soEste = "fotos/d.bin"},
        {.nome = "RecomecarUmaVezUnico",
         .falhas = {{.rota = "step:verify", .vezes = 1, .veredito = json{{"redo", "restart"}}}},
         .soEste = "notas/b.txt"},
        {.nome = "RecomecarSempre",
         .falhas = {{.rota = "step:verify", .vezes = 0, .veredito = json{{"redo", "restart"}}}},
         .soEste = "video/f.bin",
         .desfecho = Desfecho::desistencias,
         .desistencias = {"video/f.bin"}},
        {.nome = "ConferenciaSemOId",
         .falhas = {{.rota = "step:verify", .veredito = json()}},
         .desfecho = Desfecho::erro,
         .status = 0,
         .mensagem = "Arquivo não encontrado no fesk.drive"},
    };
    // The service refusing the key or the account stops the run at once, wherever it happens.
    for (const int status : {401, 402, 403}) {
        const std::string s = std::to_string(status);
        // These faults never end and carry no soEste: the error is the same whichever file or
        // batch meets it first.
        for (const std::string passo : {"register", "parts", "verify"}) {
            std::string nome = passo;
            // Capitalised to match the other names, so "parts" with 402 becomes "Parts402".
            nome[0] = static_cast<char>(std::toupper(nome[0]));
            lista.push_back({.nome = nome + s,
                             .falhas = {{.rota = "step:" + passo, .vezes = 0, .status = status}},
                             .desfecho = Desfecho::erro,
                             .status = status,
                             .mensagem = programada});
        }
        // The engine asks for "single" only to renew a refused address, so a PUT must first fail
        // with 403 for the step to be reached at all.
        lista.push_back({.nome = "Single" + s,
                         .falhas = {{.rota = "put", .status = 403},
                                    {.rota = "step:single", .vezes = 0, .status = status}},
                         .soEste = "notas/b.txt",
                         .desfecho = Desfecho::erro,
                         .status = status,
                         .mensagem = programada});
        // On a storage PUT they only cost one try.
        lista.push_back({.nome = "PutUmaVez" + s, .falhas = {{.rota = "put", .status = status}}});
        // The same statuses, sent by the storage on each try, make the file a give-up and let the
        // run go on, unlike when a service step answers with them.
        lista.push_back({.nome = "PutSempre" + s,
                         .falhas = {{.rota = "put", .vezes = 0, .status = status}},
                         .soEste = "video/f.bin",
                         .desfecho = Desfecho::desistencias,
                         .desistencias = {"video/f.bin"}});
    }
    return lista;
}

// The mixed tree and a service that sends it in parts above two parts' worth, for each table.
class ArvoreMistaNoServico : public ::testing::Test, protected FeskTestes::BackupNoServico {
protected:
    ArvoreMistaNoServico()
        : BackupNoServico("matriz",
                          {.tamanhoDaParte = parteDaMatriz, .limiteUnico = 2 * parteDaMatriz}) {}

    // Stores the files with no fault in the way.
    void guardar(const std::vector<ArquivoLocal>& arquivos) {
        // Uses its own engine and progress, so nothing from this preparation leaks into the run
        // being tested.
        MotorDeEnvio motor(api);
        Andamento andamento;
        // A fatal assertion only leaves this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop their test as well.
        ASSERT_TRUE(motor.enviar(pasta, arquivos, andamento, {}).falhas.empty());
    }

    // Built from the base class's `local`, which is ready by then because bases are constructed
    // before members.
    FeskTestes::ArvoreDeEnvio arvore{local, arvoreMista()};
};

// Joins the fixture to a table's row type, so the three suites differ only in their rows and
// checks.
template <typename C>
class ComArvoreMista : public ArvoreMistaNoServico, public ::testing::WithParamInterface<C> {};

class MatrizDeFalhas : public ComArvoreMista<CasoDeEnvio> {};

// Runs one upload under the case's faults while a second thread watches the progress. The expected
// outcome is checked first, then what must hold for any outcome: slots returned, no file left
// active, and no file counted that the service lacks. Last comes the clean upload that must
// complete the backup.
TEST_P(MatrizDeFalhas, NadaConfirmadoFaltaNoServicoEUmNovoEnvioCompletaTudo) {
    const CasoDeEnvio& caso = GetParam();
    if (caso.soEste) {
        // After this the service lacks only the named file, so the faults on "put" can only fall
        // on that one.
        ASSERT_NO_FATAL_FAILURE(guardar(arvore.sem(*caso.soEste)));
        // Fault windows count the calls from here.
        servico->limparFalhas();
    }
    for (const auto& falha : caso.falhas)
        servico->programar(falha);

    Andamento andamento;
    // Exactly one of these two is set after the run: enviar either returns a result or throws. An
    // exception other than ErroDrive is not caught and fails the test.
    std::optional<MotorDeEnvio::Resultado> resultado;
    std::optional<ErroDrive> erro;
    // A plain integer is enough: only the observer writes it, and it is read after that thread has
    // been joined.
    std::int64_t maiorFeito = 0;
    {
        // Declared before the engine and so destroyed after it, the observer keeps sampling until
        // the engine is gone. Its destructor then requests the stop and joins.
        std::jthread observador([&](std::stop_token parar) {
            // It polls without pausing, to have the best chance of catching a brief overshoot,
            // such as a retried part counted twice.
            while (!parar.stop_requested())
                maiorFeito = std::max(maiorFeito, andamento.foto().feito);
        });
        MotorDeEnvio motor(api);
        try {
            resultado = motor.enviar(pasta, arvore.arquivos(), andamento, {});
        } catch (const ErroDrive& e) {
            erro = e;
        }
    }
    // Whatever the faults, the progress never shows more than the job holds.
    EXPECT_LE(maiorFeito, arvore.bytes());

    switch (caso.desfecho) {
        case Desfecho::tudoConfirmado:
            // Fatal, because the next lines read the result, which is empty when there was an
            // error. The message is evaluated only on failure, so an empty `erro` is not
            // dereferenced.
            ASSERT_FALSE(erro) << erro->mensagem;
            EXPECT_EQ(resultado->falhas, std::vector<std::string>{});
            // Retries, refused checks and new registrations leave the progress at the total.
            EXPECT_EQ(andamento.foto().feito, arvore.bytes());
            break;
        case Desfecho::desistencias:
            ASSERT_FALSE(erro) << erro->mensagem;
            EXPECT_EQ(resultado->falhas, caso.desistencias);
            break;
        case Desfecho::erro:
            ASSERT_TRUE(erro) << "no error";
            EXPECT_EQ(erro->status, caso.status);
            EXPECT_EQ(erro->mensagem, caso.mensagem);
            break;
        case Desfecho::qualquer:
            // No single outcome is required here, yet the checks below still apply to the run.
            break;
    }
    // The slots are shared beyond this engine, so one not given back would still be taken when the
    // next run starts.
    EXPECT_EQ(Vagas::compartilhadas().ocupadas(), 0);
    // No file left active, whatever way the run ended: at most the last one confirmed is shown.
    const auto ativos = andamento.foto().arquivos;
    EXPECT_LE(ativos.size(), 1u);
    for (const auto& ativo : ativos)
        EXPECT_TRUE(ativo.conferido) << ativo.nome;
    // Asked of the service itself and not of the engine, so the engine's own account can be
    // checked against it.
    const std::vector<std::string> faltando = arvore.faltando(*servico, pasta);
    const auto total = static_cast<std::int64_t>(arvore.arquivos().size());
    // Never a file counted as stored that the service does not hold complete and identical.
    EXPECT_LE(andamento.foto().arquivosProntos, total - static_cast<std::int64_t>(faltando.size()));
    if (resultado) {
        EXPECT_EQ(resultado->arquivos, total);
        // Every file not given up is on the service, byte for byte; each give-up is listed once.
        for (const auto& caminho : faltando) {
            // The check goes one way only: a missing file must be listed, but a listed one may
            // have reached the service.
            EXPECT_NE(std::find(resultado->falhas.begin(), resultado->falhas.end(), caminho),
                      resultado->falhas.end())
                << caminho << " is missing and was not given up";
        }
        auto falhas = resultado->falhas;
        // Sorting a copy puts equal paths side by side, the only place where adjacent_find looks
        // for them.
        std::sort(falhas.begin(), falhas.end());
        EXPECT_EQ(std::adjacent_find(falhas.begin(), falhas.end()), falhas.end());
        // When the run returns, the count is exact: 7 files with 1 given up must show 6 ready.
        EXPECT_EQ(andamento.foto().arquivosProntos,
                  total - static_cast<std::int64_t>(resultado->falhas.size()));
    }

    // Whatever the fault left behind, a fresh engine on a sound service finishes the job.
    servico->limparFalhas();
    // The new engine and progress carry no memory of the first run, so it can rely only on what
    // the service holds.
    MotorDeEnvio depois(api);
    Andamento outro;
    EXPECT_EQ(depois.enviar(pasta, arvore.arquivos(), outro, {}).falhas,
              std::vector<std::string>{});
    // An empty list of failures is only the engine's word; this compares the stored files as well.
    EXPECT_EQ(arvore.faltando(*servico, pasta), std::vector<std::string>{});
}

// Turns each row into its own test named after the row, so a single case can be run or reported
// alone.
INSTANTIATE_TEST_SUITE_P(Casos, MatrizDeFalhas, ::testing::ValuesIn(casos()),
                         [](const ::testing::TestParamInfo<CasoDeEnvio>& info) {
                             return info.param.nome;
                         });

// --- The verified upload driver: what the inventory says decides. ---

struct CasoConferido {
    std::string nome;
    // Files stored before the faults are programmed (all of them when `exceto` is not set).
    bool guardarAntes = false;
    // The one file left out of the preparation. It has an effect only together with guardarAntes.
    std::optional<std::string> exceto{};
    // Built once the files are stored, so an answer can be made from what the service holds.
    std::function<std::vector<Falha>(const DriveAPI& api, const std::string& pasta)> falhas;
    // Paths the driver must report at the end, in its order; empty means that everything was
    // confirmed.
    std::vector<std::string> problemas{};
    // When set, the run must throw ErroDrive with this status and the message below; when unset,
    // it must return normally.
    std::optional<long> status{};
    std::string mensagem{};
};

void PrintTo(const CasoConferido& caso, std::ostream* saida) {
    *saida << caso.nome;
}

// The service's inventory answer without the file at `caminho`.
std::string inventarioSem(const DriveAPI& api, const std::string& pasta,
                          const std::string& caminho) {
    // Starts as an explicit array so that a backup with no other file still gives "files": [] and
    // not null.
    json files = json::array();
    for (const auto& guardado : api.inventario(pasta, "")) {
        if (guardado.path == caminho) continue;
        json arquivo = {
            {"path", guardado.path}, {"size", guardado.size}, {"status", guardado.status}};
        // Optional fields are left out when absent, which keeps "no checksum" distinct from an
        // empty one for whoever reads the answer.
        if (guardado.checksum) arquivo["checksum"] = *guardado.checksum;
        if (guardado.partSize) arquivo["partSize"] = *guardado.partSize;
        files.push_back(std::move(arquivo));
    }
    return json{{"files", files}}.dump();
}

// The faults are stored as functions, since some answers can only be written once the service
// holds the files. Two helpers build them: one ignores its arguments and returns a fixed list, the
// other reads the inventory and leaves one path out.
std::vector<CasoConferido> casosConferidos() {
    const auto fixas = [](std::vector<Falha> falhas) {
        // Captured by value because the function outlives this call: it is kept in the table and
        // run inside the test.
        return [falhas](const DriveAPI&, const std::string&) { return falhas; };
    };
    const auto omitir = [](const std::string& caminho, int vezes) {
        return [caminho, vezes](const DriveAPI& api, const std::string& pasta) {
            // The body is written once, when the faults are built. Later calls that meet the fault
            // receive that same text, even if the file has been sent again in between.
            return std::vector<Falha>{{.rota = "step:inventory",
                                       .vezes = vezes,
                                       .corpo = inventarioSem(api, pasta, caminho)}};
        };
    };
    // In DesistenciaReenviada only c.bin is missing and it takes one PUT per try, so a fault
    // lasting `tentativas` calls uses up the first upload exactly. The re-send then meets no
    // fault, and nothing is reported.
    return {
        {.nome = "SemFalhas", .falhas = fixas({})},
        // The service holds the file but never lists it: re-sent three times, then reported.
        {.nome = "InventarioOmiteSempre",
         .guardarAntes = true,
         .falhas = omitir("fotos/d.bin", 0),
         .problemas = {"fotos/d.bin"}},
        {.nome = "InventarioOmiteUmaVez", .guardarAntes = true, .falhas = omitir("notas/a.txt", 1)},
        {.nome = "Inventario503TresVezes",
         .falhas = fixas({{.rota = "step:inventory", .vezes = 3, .status = 503}})},
        {.nome = "Inventario503Sempre",
         .falhas = fixas({{.rota = "step:inventory", .vezes = 0, .status = 503}}),
         .status = 503,
         .mensagem = "falha programada"},
        {.nome = "InventarioIlegivel",
         .falhas = fixas({{.rota = "step:inventory", .corpo = R"({"files": 3})"}}),
         .status = 200,
         .mensagem = "Resposta inesperada do fesk.drive"},
        // Given up by the first upload, sent again by the first re-send.
        {.nome = "DesistenciaReenviada",
         .guardarAntes = true,
         .exceto = "c.bin",
         .falhas = fixas({{.rota = "put", .vezes = MotorDeEnvio::tentativas, .status = 500}})},
        {.nome = "DesistenciaSempre",
         .guardarAntes = true,
         .exceto = "video/f.bin",
         .falhas = fixas({{.rota = "put", .vezes = 0, .status = 500}}),
         .problemas = {"video/f.bin"}},
    };
}

class MatrizDeFalhasConferida : public ComArvoreMista<CasoConferido> {
protected:
    // Builds a new driver and progress for each call, so the second run in the test cannot lean on
    // the state of the first.
    EnvioConferido::Fim executar() {
        const EnvioConferido envio(api, pasta, "", false);
        Andamento andamento;
        return envio.executar(arvore.arquivos(), {}, andamento, {});
    }
};

// Drives the verified upload under each row's faults and accepts one of two ends: the exact list
// of problems, or the exact error. A repeat without faults must then report nothing and leave the
// service complete.
TEST_P(MatrizDeFalhasConferida, ProblemasExatosEONaoReportadoEstaNoServico) {
    const CasoConferido& caso = GetParam();
    if (caso.guardarAntes) {
        ASSERT_NO_FATAL_FAILURE(
            guardar(caso.exceto ? arvore.sem(*caso.exceto) : arvore.arquivos()));
    }
    // Clearing after the preparation makes the fault windows count from the run under test and not
    // from the files stored before it.
    servico->limparFalhas();
    // The list is built in full before the first fault is programmed, so the inventory that an
    // omission case reads is the true one.
    for (const auto& falha : caso.falhas(api, pasta))
        servico->programar(falha);

    try {
        const EnvioConferido::Fim fim = executar();
        // Returning at all is wrong for a row that expects an error, so the checks on the result
        // are skipped.
        ASSERT_FALSE(caso.status) << "no error";
        EXPECT_EQ(fim.problemas, caso.problemas);
        // The total covers the whole tree, including files that were already stored and those
        // reported as problems.
        EXPECT_EQ(fim.arquivos, static_cast<std::int64_t>(arvore.arquivos().size()));
        // Every file not reported is on the service, byte for byte.
        for (const auto& caminho : arvore.faltando(*servico, pasta)) {
            // Guards against silent loss: for InventarioOmiteSempre the file is reported although
            // it is stored, which is allowed, but the reverse is not.
            EXPECT_NE(std::find(fim.problemas.begin(), fim.problemas.end(), caminho),
                      fim.problemas.end())
                << caminho << " is missing and was not reported";
        }
    } catch (const ErroDrive& erro) {
        // An error in a row that expects none ends the test here and shows its message, before the
        // unset status is read.
        ASSERT_TRUE(caso.status) << erro.mensagem;
        EXPECT_EQ(erro.status, *caso.status);
        EXPECT_EQ(erro.mensagem, caso.mensagem);
    }

    servico->limparFalhas();
    // Runs over whatever the faulted run left, such as a file stored but reported, and must settle
    // it without a new problem.
    EXPECT_EQ(executar().problemas, std::vector<std::string>{});
    EXPECT_EQ(arvore.faltando(*servico, pasta), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Casos, MatrizDeFalhasConferida, ::testing::ValuesIn(casosConferidos()),
                         [](const ::testing::TestParamInfo<CasoConferido>& info) {
                             return info.param.nome;
                         });

// --- Restore: every file comes back identical or is listed, never half-written. ---

enum class Restaurados {
    todos,
    // Every file with a byte to damage fails; the empty one still comes back.
    soOsVazios,
    // Holds for the empty file too, since here the request itself fails and not just its content.
    nenhum,
    // Restoring throws ErroDrive instead of returning a result, with the status given in the row.
    erro,
};

struct CasoDeRestauro {
    std::string nome;
    std::vector<Falha> falhas;
    Restaurados restaurados = Restaurados::todos;
    long status = 0;
};

void PrintTo(const CasoDeRestauro& caso, std::ostream* saida) {
    *saida << caso.nome;
}

std::vector<CasoDeRestauro> casosDeRestauro() {
    // Corruption needs a byte to change, so vazio.txt still passes when each download is damaged.
    // A refused or dropped download fails for a file of any size. A failing "download" step stops
    // the whole restore, while failing GETs only list their files.
    return {
        {.nome = "SemFalhas", .falhas = {}},
        {.nome = "GetCorrompidoDuasVezes",
         .falhas = {{.rota = "get", .vezes = 2, .corromper = true}}},
        {.nome = "GetCorrompidoSempre",
         .falhas = {{.rota = "get", .vezes = 0, .corromper = true}},
         .restaurados = Restaurados::soOsVazios},
        {.nome = "Get503TresVezes", .falhas = {{.rota = "get", .vezes = 3, .status = 503}}},
        {.nome = "Get503Sempre",
         .falhas = {{.rota = "get", .vezes = 0, .status = 503}},
         .restaurados = Restaurados::nenhum},
        {.nome = "Get403Sempre",
         .falhas = {{.rota = "get", .vezes = 0, .status = 403}},
         .restaurados = Restaurados::nenhum},
        {.nome = "GetDerrubadoDuasVezes",
         .falhas = {{.rota = "get", .vezes = 2, .derrubar = true}}},
        {.nome = "GetDerrubadoSempre",
         .falhas = {{.rota = "get", .vezes = 0, .derrubar = true}},
         .restaurados = Restaurados::nenhum},
        {.nome = "GetLento", .falhas = {{.rota = "get", .vezes = 2, .bytesPorSegundo = 400000}}},
        {.nome = "Download503TresVezes",
         .falhas = {{.rota = "step:download", .vezes = 3, .status = 503}}},
        {.nome = "Download503Sempre",
         .falhas = {{.rota = "step:download", .vezes = 0, .status = 503}},
         .restaurados = Restaurados::erro,
         .status = 503},
    };
}

class MatrizDeFalhasRestauro : public ComArvoreMista<CasoDeRestauro> {
protected:
    // What the folder holds: each regular file's path relative to it, and its bytes.
    std::map<std::string, std::string> conteudoDe(const std::filesystem::path& raiz) {
        std::map<std::string, std::string> saida;
        // The iterator throws if the folder does not exist, so a restore that returns must have
        // created it even when no file succeeded.
        for (const auto& entrada : std::filesystem::recursive_directory_iterator(raiz)) {
            // Anything else that is not a folder enters the map, so a leftover temporary file
            // shows up as an unexpected key.
            if (entrada.is_directory()) continue;
            saida[entrada.path().lexically_relative(raiz).string()] =
                FeskTestes::lerArquivo(entrada.path());
        }
        return saida;
    }

    // The source bytes of the files that must be in the restored folder.
    std::map<std::string, std::string> esperado(const std::vector<std::string>& semEstes) {
        // Built from the source tree and not from the service, so damage at any point between
        // upload and restore is seen.
        std::map<std::string, std::string> saida;
        for (const auto& [caminho, dados] : arvoreMista()) {
            if (std::find(semEstes.begin(), semEstes.end(), caminho) == semEstes.end())
                saida[caminho] = dados;
        }
        return saida;
    }

    // A temporary folder apart from the one that holds the source tree, so restored files cannot
    // be confused with the originals.
    FeskTestes::PastaTemporaria destino;
};

// Stores the tree without faults, restores it under the row's faults, and compares the folder with
// the source bytes of the files not listed as failed. It then restores again into the same folder
// with no fault.
TEST_P(MatrizDeFalhasRestauro, CadaArquivoVoltaIgualOuEListadoENadaFicaPelaMetade) {
    const CasoDeRestauro& caso = GetParam();
    ASSERT_NO_FATAL_FAILURE(guardar(arvore.arquivos()));
    servico->limparFalhas();
    for (const auto& falha : caso.falhas)
        servico->programar(falha);
    // Not created here: making the folder is left to the restore.
    const std::filesystem::path pastaRestaurada = destino / "restaurado";

    std::optional<Restauro::Resultado> resultado;
    // Kept outside the try because the expected failures are worked out from it after the
    // download.
    std::vector<DriveAPI::ArquivoGuardado> lista;
    try {
        Restauro restauro(api);
        // Preparing and downloading share the try, since the error a row expects may come from
        // either.
        lista = restauro.preparar(pasta, std::nullopt).arquivos;
        Andamento andamento;
        resultado = restauro.baixar(lista, pastaRestaurada, andamento);
    } catch (const ErroDrive& erro) {
        ASSERT_EQ(caso.restaurados, Restaurados::erro) << erro.mensagem;
        EXPECT_EQ(erro.status, caso.status);
    }

    if (resultado) {
        // A returned result is wrong for a row that expects an error, just as an error is for the
        // others.
        ASSERT_NE(caso.restaurados, Restaurados::erro);
        // Derived from the prepared list, so the expected failures follow its order. With
        // soOsVazios the six files that have content are listed and vazio.txt is not.
        std::vector<std::string> falhas;
        for (const auto& guardado : lista) {
            const bool falha = caso.restaurados == Restaurados::nenhum ||
                               (caso.restaurados == Restaurados::soOsVazios && guardado.size > 0);
            if (falha) falhas.push_back(guardado.path);
        }
        EXPECT_EQ(resultado->falhas, falhas);
        // Exactly the restored files, whole, and no temporary file left beside them.
        EXPECT_EQ(conteudoDe(pastaRestaurada), esperado(falhas));
    }

    servico->limparFalhas();
    Restauro restauro(api);
    Andamento andamento;
    // Some files may already be in the folder from the first attempt. The restore has to accept
    // them and still end with the full set.
    const auto tudo = restauro.baixar(restauro.preparar(pasta, std::nullopt).arquivos,
                                      pastaRestaurada, andamento);
    EXPECT_EQ(tudo.falhas, std::vector<std::string>{});
    // Nothing is excluded this time: the folder must equal the whole source tree, with no extra
    // file from either attempt.
    EXPECT_EQ(conteudoDe(pastaRestaurada), esperado({}));
}

INSTANTIATE_TEST_SUITE_P(Casos, MatrizDeFalhasRestauro, ::testing::ValuesIn(casosDeRestauro()),
                         [](const ::testing::TestParamInfo<CasoDeRestauro>& info) {
                             return info.param.nome;
                         });

}  // namespace
