// Deleting what a cancelled item sent, against fesk-drive-local.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BytesAleatorios.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "ModeloDeTeste.h"
#include "ProcessarEventos.h"
#include "Retencao.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
using FeskTestes::registro;
using FeskTestes::rodarEventos;
using FeskTestes::rodarEventosPor;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;

// The leading full stop closes the sentence before it, so the reasons put in front of it carry
// none of their own. It ends the row's reason in both outcomes, deleted in part and not deleted at
// all.
const std::string excluaPeloPainel = ". Exclua pelo painel, se quiser.";
// One of the parts that can stand in a row's reason, so it has no capital and no full stop. It
// comes last, after "; " when another part precedes it.
const std::string talvez = "o que subiu pouco antes de o envio parar pode ter ficado no fesk.drive";

// What a record holds: what the backup held before the item's first run, what it sent, and
// whether the end of a run may be missing.
struct Registrado {
    // Paths relative to the item's folder, written as the service names them. A path listed here
    // stays in the backup even when the item sent it again.
    std::vector<std::string> anteriores;
    // In the order sent; a path may repeat, and nothing here checks that it is a sensible one.
    std::vector<std::string> enviados;
    bool incompleto = false;
};

// The service is a member and so is built after the base that holds the model, which is why
// `cliente` can only be filled in the constructor's body. It is also destroyed before that base.
class ExclusaoTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    ExclusaoTeste() {
        cliente = servico.api();
        auto opcoes = modelo.opcoes();
        // With this option on, an expectation that nothing was notified does not hold merely
        // because notifications are off.
        opcoes.avisarAoTerminar = true;
        modelo.opcoes(opcoes);
        // Each file's content is its own name, and the tests store the same text on the service,
        // so a copy there has the size of its source.
        for (const auto* nome : {"d1.bin", "d2.bin", "d3.bin"})
            escrever(fs::path("Docs") / nome, nome);
    }

    // The stream is a temporary, closed at the end of its statement, so the content is on the disk
    // before the next step reads the folder.
    void escrever(const fs::path& relativo, const std::string& conteudo) {
        fs::create_directories((casa.casa() / relativo).parent_path());
        std::ofstream(casa.casa() / relativo, std::ios::binary) << conteudo;
    }

    // The folder "Docs" uploaded into `backup`, paused, with `registrado` as its record.
    ItemFila docs(const std::string& backup, bool backupNovo, const Registrado& registrado) {
        // The id is the one a new ItemFila comes with. Each call therefore yields a separate item
        // with its own record, even for the same folder.
        ItemFila item;
        item.nome = "Docs";
        item.pasta = casa.casa() / "Docs";
        item.backup = backup;
        item.backupNovo = backupNovo;
        item.estado = Estado::pausado;
        auto& diario = modelo.diario();
        // The order follows a real run: what was already there is noted before the run opens, the
        // sent paths while it is open, the doubt before it closes. A run left unclosed counts as
        // one that may lack files, as the case of a journal with an open run shows.
        diario.encontrados(item.id, registrado.anteriores);
        diario.comecarEnvio(item.id);
        for (const auto& caminho : registrado.enviados)
            modelo.anotarEnviado(item.id, caminho);
        if (registrado.incompleto) diario.duvidar(item.id);
        diario.terminarEnvio(item.id);
        return item;
    }

    // Cancels the item with deletion and waits for what the deletion says.
    void cancelarComExclusao(const ItemFila& item) {
        // Setting the queue replaces all of it, so it is done only when the item is not there yet.
        // Tests that add other rows beforehand keep them, and a second attempt at the same row
        // works on the state the first one left.
        if (!modelo.indice(item.id)) modelo.itens({item});
        modelo.pedirCancelar(item.id);
        modelo.confirmarCancelar(item.id, true);
        // This waits for whichever notice is up, so an old one must have expired before the call
        // or the wait ends before the deletion does. That is what the agenda's step of 4 is for,
        // here and in `limpar`.
        processarAte([&] { return modelo.aviso().has_value(); });
    }

    // One entry for each request received, so comparing the whole list checks how many were sent
    // and in what order as well as what they said.
    std::vector<std::string> descartes() {
        std::vector<std::string> corpos;
        for (const auto& pedido : servico->pedidos("step:discard"))
            corpos.push_back(pedido.corpo);
        return corpos;
    }

    // `caminhos` is already JSON, quoted and separated by commas. Bodies are compared as text, so
    // the keys must stand in this order. Given "d3.bin" in quotes, the result is
    // {"all":false,"folderId":"...","paths":["d3.bin"],"step":"discard"}; for a whole folder `all`
    // is true and the list is empty.
    static std::string descarte(const std::string& backup, const std::string& caminhos,
                                bool tudo = false) {
        return std::string(R"({"all":)") + (tudo ? "true" : "false") + R"(,"folderId":")" + backup +
               R"(","paths":[)" + caminhos + R"(],"step":"discard"})";
    }

    // Forgets what earlier cases left: requests, notices, notifications.
    void limpar() {
        servico->limparPedidos();
        servico->limparFalhas();
        falso.notificacoes.postadas.clear();
        // Lets the last notice run out. A notice still up would satisfy the next wait at once, and
        // the checks would read the previous case's result.
        falso.agenda.avancar(4);
        modelo.itens({});
    }

    FeskTestes::ServicoLocal servico;
    // Records the waits the client makes between its tries, which the failure test reads back.
    FeskTestes::ComTempoFalso tempo;
};

// Six cases run twice, with a complete record and with one that may lack its end. Each run builds
// the backup and the record by hand, cancels with deletion, then compares the request, the notice,
// the row, the notification, the log and the files left on the service.
TEST_F(ExclusaoTeste, TheDeletionRemovesExactlyWhatTheItemAddedAndSaysWhatStayed) {
    // In order: a file the backup holds but the source does not, an empty path, the folder itself,
    // a path climbing into another backup, and an absolute path whose name exists in this one.
    // None may reach the request, and the row counts one file for the five lines.
    const std::vector<std::string> hostis{"outro.bin", "", ".", "../Outro/o1.bin", "/b2.bin"};
    struct Caso {
        const char* nome;
        // When false, the item itself sent d1.bin and d2.bin, so the backup held nothing before
        // it.
        bool backupNovo;
        // Stored before the item began: the earlier copies of d1.bin and d2.bin.
        bool copiasAnteriores;
        // The item sent d1.bin again: over the earlier copy, or over its own first upload.
        bool substitui;
        // Another item's files in the backup.
        bool deOutro;
        bool hostil;
        // The discard's paths ("" for the whole folder), and what stayed, complete record.
        std::string caminhos;
        // Holds only what a complete record leads to; the loop adds the doubt about late files for
        // the incomplete run.
        std::vector<std::string> ficou;
    };
    // In the first case the backup had d1.bin and d2.bin and the item sent d1.bin and d3.bin. Only
    // d3.bin goes: d1.bin replaced an earlier copy, so it stays and is counted, while d2.bin was
    // never sent and is not mentioned. In a new folder the whole folder goes, unless it holds
    // files the item did not send; then the three paths are named instead.
    const Caso casos[] = {
        {"existing backup, a file sent over an earlier copy",
         false,
         true,
         true,
         false,
         false,
         R"("d3.bin")",
         {"ficou 1 arquivo que já tinha versão anterior no backup"}},
        {"existing backup, another item's file",
         false,
         true,
         false,
         true,
         false,
         R"("d3.bin")",
         {}},
        {"existing backup, hostile lines in the record",
         false,
         true,
         false,
         true,
         true,
         R"("d3.bin")",
         {"ficou 1 arquivo do registro que não está na origem"}},
        {"new folder, a file sent twice", true, false, true, false, false, "", {}},
        {"new folder, another item's file",
         true,
         false,
         false,
         true,
         false,
         R"("d1.bin","d2.bin","d3.bin")",
         {}},
        {"new folder, hostile lines in the record",
         true,
         false,
         false,
         true,
         true,
         R"("d1.bin","d2.bin","d3.bin")",
         {"ficou 1 arquivo do registro que não está na origem"}},
    };
    // Made once, outside the loops, so that every run can check that the climbing path did not
    // reach its file.
    const auto outro = servico->criarPasta("Outro");
    servico->guardar(outro, "o1.bin", "o1");
    for (const auto& caso : casos) {
        for (const bool incompleto : {false, true}) {
            SCOPED_TRACE(std::string(caso.nome) + (incompleto ? ", incomplete" : ", complete"));
            limpar();
            const auto backup = servico->criarPasta("Docs");
            Registrado registrado{.incompleto = incompleto};
            if (caso.copiasAnteriores) {
                servico->guardar(backup, "d1.bin", "d1 antigo");
                servico->guardar(backup, "d2.bin", "d2.bin");
                registrado.anteriores = {"d1.bin", "d2.bin"};
            } else {
                registrado.enviados = {"d1.bin", "d2.bin"};
            }
            // In the new folder the record then reads d1, d2, d1, d3. The repeated path is no
            // earlier copy, so it does not keep the folder from going whole.
            if (caso.substitui) registrado.enviados.push_back("d1.bin");
            registrado.enviados.push_back("d3.bin");
            // The files are stored before the hostile lines join the record; otherwise the service
            // would be given those paths as uploads.
            for (const auto& caminho : registrado.enviados)
                servico->guardar(backup, caminho, fs::path(caminho).string());
            if (caso.deOutro) {
                // Stored on the service but kept out of the item's record. Their presence alone
                // turns the deletion of a new folder into one by paths.
                servico->guardar(backup, "outro.bin", "de outro");
                servico->guardar(backup, "b2.bin", "de outro");
            }
            if (caso.hostil) {
                registrado.enviados.insert(registrado.enviados.end(), hostis.begin(), hostis.end());
            }
            const auto item = docs(backup, caso.backupNovo, registrado);
            cancelarComExclusao(item);

            const bool tudo = caso.caminhos.empty();
            // Exactly one request is expected, whichever form it takes.
            EXPECT_EQ(descartes(), std::vector<std::string>{descarte(backup, caso.caminhos, tudo)});
            auto ficou = caso.ficou;
            // A folder that goes whole takes along whatever completes late.
            if (incompleto && !tudo) ficou.push_back(talvez);
            // With two parts the text becomes, for example, "ficou 1 arquivo que já tinha versão
            // anterior no backup; o que subiu pouco antes de o envio parar pode ter ficado no
            // fesk.drive", and the advice about the panel follows once, at the end.
            std::string juntos;
            for (const auto& parte : ficou)
                juntos += (juntos.empty() ? "" : "; ") + parte;
            EXPECT_EQ(modelo.avisoDeFalha(), !ficou.empty()) << "a warning mark, not a check";
            if (ficou.empty()) {
                EXPECT_EQ(modelo.aviso(), "Excluído");
                EXPECT_TRUE(modelo.itens().empty()) << "cancelled, the queue ended";
            } else {
                EXPECT_EQ(modelo.aviso(), "Excluído em parte");
                // An ASSERT leaves the test at once, which keeps the lines below from indexing an
                // empty queue.
                ASSERT_EQ(modelo.itens().size(), 1u) << "the row keeps it";
                EXPECT_EQ(modelo.itens()[0].estado, Estado::pausado);
                EXPECT_EQ(modelo.itens()[0].motivo,
                          "Excluído em parte: " + juntos + excluaPeloPainel);
                ASSERT_EQ(falso.notificacoes.postadas.size(), 1u);
                EXPECT_EQ(falso.notificacoes.postadas[0].second,
                          "Docs: " + juntos + excluaPeloPainel);
                // The log has a line for each part, without the joining and without the advice
                // about the panel.
                for (const auto& parte : ficou)
                    EXPECT_NE(registro().find("] cancelar Docs: " + parte + "\n"),
                              std::string::npos);
            }
            EXPECT_FALSE(servico->arquivo(backup, "d3.bin"));
            // What was there before the item stays, including d1.bin in the case where the item
            // sent it again over the earlier copy.
            EXPECT_EQ(static_cast<bool>(servico->arquivo(backup, "d1.bin")), caso.copiasAnteriores);
            EXPECT_EQ(static_cast<bool>(servico->arquivo(backup, "d2.bin")), caso.copiasAnteriores);
            EXPECT_EQ(static_cast<bool>(servico->arquivo(backup, "outro.bin")),
                      caso.deOutro && !tudo);
            EXPECT_EQ(static_cast<bool>(servico->arquivo(backup, "b2.bin")), caso.deOutro && !tudo);
            EXPECT_TRUE(servico->arquivo(outro, "o1.bin"));
        }
    }
}

TEST_F(ExclusaoTeste, ARunningItemIsDeletedOnceItsUploadHasEndedWithWhatItConfirmedMeanwhile) {
    const auto backup = servico->criarPasta("Docs");
    for (const auto* caminho : {"d1.bin", "d2.bin", "d3.bin"})
        servico->guardar(backup, caminho, caminho);
    // d3.bin was there before and d1.bin is already confirmed. d2.bin is on the service but not
    // yet in the record; its confirmation comes later, while the upload is ending.
    auto item = docs(backup, false, {.anteriores = {"d3.bin"}, .enviados = {"d1.bin"}});
    item.estado = Estado::esperando;
    modelo.itens({item});
    // The test model notes the started upload in `envios`, and the upload counts as running until
    // the test calls `terminouEnvio`.
    modelo.proximo();
    rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u);
    modelo.pedirCancelar(item.id);
    modelo.confirmarCancelar(item.id, true);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::pausado) << "until the service has answered";
    // The upload is asked to stop as soon as the choice is made, but the deletion still waits for
    // it to end.
    EXPECT_TRUE(modelo.tokenDaTarefa().stop_requested());
    // Long enough for a request sent now to have arrived.
    rodarEventosPor(300);
    EXPECT_TRUE(descartes().empty()) << "the upload has not ended yet";
    // Its controls wait for the deletion too.
    modelo.pausarOuContinuar(item.id);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::pausado);

    // Confirmed while the upload winds down.
    modelo.anotarEnviado(item.id, "d2.bin");
    // Only now may the list be drawn up. Taken at the confirmation it would hold d1.bin alone, and
    // d2.bin would stay behind unmentioned; the request is expected to name both.
    modelo.terminouEnvio();
    processarAte([&] { return modelo.aviso() == "Excluído"; });
    EXPECT_TRUE(modelo.itens().empty()) << "cancelled, and the queue ended";
    EXPECT_EQ(descartes(), std::vector<std::string>{descarte(backup, R"("d1.bin","d2.bin")")});
    EXPECT_TRUE(servico->arquivo(backup, "d3.bin")) << "not sent by this item";
    EXPECT_NE(registro().find("] cancelado e excluído do fesk.drive: Docs (2 arquivos)\n"),
              std::string::npos)
        << registro();
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
}

// Three rounds over the same 10001 paths: all goes well, the second request fails and is then
// repeated, and another row appears between the two requests.
TEST_F(ExclusaoTeste, MoreThanTenThousandPathsGoInBatchesAndAFailureMidwaySaysWhatStayed) {
    const auto backup = servico->criarPasta("Docs");
    Registrado registrado;
    std::string lote1;
    // Counting from 0 to 10000 inclusive gives 10001 names. f00000.bin to f09999.bin fill the
    // first request with 10000 paths, and f10000.bin goes alone in the second.
    for (int n = 0; n <= 10000; ++n) {
        char nome[32];
        std::snprintf(nome, sizeof nome, "f%05d.bin", n);
        // Each file must exist in the source, since a recorded path the source lacks is left out
        // of the request.
        escrever(fs::path("Docs") / nome, "");
        registrado.enviados.emplace_back(nome);
        if (n < 10000) lote1 += std::string(lote1.empty() ? "" : ",") + "\"" + nome + "\"";
    }
    const std::vector<std::string> esperados{descarte(backup, lote1),
                                             descarte(backup, R"("f10000.bin")")};
    // One file of each request on the service: what each deletes counts.
    const auto guardar = [&] {
        for (const auto* caminho : {"f09999.bin", "f10000.bin"})
            servico->guardar(backup, caminho, "");
    };
    guardar();
    // The log's count comes from what the service deleted, not from the paths asked for: 10001
    // paths are sent, two files exist, and the line says 2.
    cancelarComExclusao(docs(backup, false, registrado));
    EXPECT_EQ(modelo.aviso(), "Excluído");
    EXPECT_EQ(descartes(), esperados);
    EXPECT_NE(registro().find("] cancelado e excluído do fesk.drive: Docs (2 arquivos)\n"),
              std::string::npos)
        << registro();
    EXPECT_FALSE(servico->arquivo(backup, "f09999.bin"));
    EXPECT_FALSE(servico->arquivo(backup, "f10000.bin"));

    // The second request fails: the first one's files went, and the row says what stayed.
    limpar();
    guardar();
    // The failure starts at the second request and lasts through the client's retries, so the
    // first batch succeeds and the second never does.
    servico->programar({.rota = "step:discard", .aPartirDe = 2, .vezes = 0, .status = 500});
    const auto item = docs(backup, false, registrado);
    cancelarComExclusao(item);
    EXPECT_EQ(modelo.aviso(), "Excluído em parte");
    EXPECT_FALSE(servico->arquivo(backup, "f09999.bin"));
    EXPECT_TRUE(servico->arquivo(backup, "f10000.bin"));
    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::pausado);
    // One file is the second batch's single path. The log counts the other side, the one file the
    // first batch removed.
    EXPECT_EQ(modelo.itens()[0].motivo,
              "Excluído em parte: ficou 1 arquivo (falha programada)" + excluaPeloPainel);
    EXPECT_NE(registro().find("] cancelado e excluído do fesk.drive: Docs (1 arquivos)\n"),
              std::string::npos)
        << registro();

    // Asked again, the rest goes.
    servico->limparFalhas();
    falso.agenda.avancar(4);
    // The row is still in the queue with its reason, so the helper cancels that same row again.
    // That f09999.bin is already gone does not spoil the result.
    cancelarComExclusao(item);
    EXPECT_EQ(modelo.aviso(), "Excluído");
    EXPECT_FALSE(servico->arquivo(backup, "f10000.bin"));

    // Another item of the backup that comes while the first batch is under way: the second
    // batch, looked at right before it goes, leaves its file.
    limpar();
    guardar();
    // Holds the first batch at the service, which gives the test time to change the queue between
    // the two. It sits in an optional so that it can be let go of before the test ends.
    std::optional<FeskTestes::Retencao> primeiro(std::in_place, *servico, "step:discard");
    const auto outro = docs(backup, false, registrado);
    modelo.itens({outro});
    modelo.pedirCancelar(outro.id);
    modelo.confirmarCancelar(outro.id, true);
    processarAte([&] { return primeiro->segurados() == 1; });
    // The new row's own source holds f10000.bin, and that makes the file one both rows have.
    escrever(fs::path("Novo") / "f10000.bin", "");
    auto novo = FeskTestes::ComModelo::pasta("Novo", Estado::pausado);
    novo.pasta = casa.casa() / "Novo";
    novo.backup = backup;
    // The first row is read back from the model rather than taken from `outro`, which still shows
    // it as it was before the deletion began.
    modelo.itens({modelo.itens()[0], novo});
    primeiro->soltar();
    processarAte([&] { return modelo.aviso().has_value(); });
    primeiro.reset();
    // The second batch held a single path, and with that path protected no second request is sent
    // at all.
    EXPECT_EQ(descartes(), std::vector<std::string>{esperados[0]});
    EXPECT_EQ(modelo.aviso(), "Excluído em parte");
    EXPECT_EQ(modelo.itens().at(0).motivo,
              "Excluído em parte: ficou 1 arquivo que outro envio do mesmo backup também tem" +
                  excluaPeloPainel);
    EXPECT_TRUE(servico->arquivo(backup, "f10000.bin"));
}

TEST_F(ExclusaoTeste, AnotherRowOfTheSameBackupKeepsWhatItHasAndTheFolderWhole) {
    // Of the three files sent, the other row's source has only d2.bin, so that is the one file it
    // can protect.
    escrever(fs::path("Outra") / "d2.bin", "d2.bin");
    struct Caso {
        const char* nome;
        // The other row, when there is one.
        std::optional<Estado> estado;
        // Its folder is known only as the one remembered for its source.
        bool lembrada = false;
    };
    // Every state but cancelled protects, a finished row included. The waiting row has no folder
    // of its own set and is tied to the backup only by what the settings remember.
    const Caso casos[] = {
        {"no other row", std::nullopt}, {"waiting", Estado::esperando, true},
        {"paused", Estado::pausado},    {"failed", Estado::falha("1 arquivo não conferido")},
        {"done", Estado::concluido},    {"cancelled", Estado::cancelado},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limpar();
        const auto backup = servico->criarPasta("Docs");
        for (const auto* nome : {"d1.bin", "d2.bin", "d3.bin"})
            servico->guardar(backup, nome, nome);
        const auto item = docs(backup, true, {.enviados = {"d1.bin", "d2.bin", "d3.bin"}});
        Modelo::Itens itens{item};
        if (caso.estado) {
            auto outra = FeskTestes::ComModelo::pasta("Outra", *caso.estado);
            outra.pasta = casa.casa() / "Outra";
            if (caso.lembrada) {
                // The settings are keyed by the standardised path, so the source has to be written
                // in that form to be found again.
                Ajustes::lembrar(CaminhoLocal::padronizado(*outra.pasta).string(), backup);
            } else {
                outra.backup = backup;
            }
            itens.push_back(outra);
        }
        modelo.itens(itens);
        cancelarComExclusao(item);
        // A waiting row may have been started meanwhile: its upload ends here.
        if (!modelo.envios.empty()) {
            modelo.envios.clear();
            modelo.terminouEnvio();
        }
        const bool protege = caso.estado && caso.estado->caso() != Estado::cancelado;
        if (protege) {
            // The other row has two effects: d2.bin is left out, and the folder made for the item
            // no longer goes whole, so the other two files are named one by one.
            EXPECT_EQ(descartes(),
                      std::vector<std::string>{descarte(backup, R"("d1.bin","d3.bin")")});
            EXPECT_EQ(modelo.aviso(), "Excluído em parte");
            EXPECT_EQ(modelo.itens().at(0).motivo,
                      "Excluído em parte: ficou 1 arquivo que outro envio do mesmo backup também "
                      "tem" +
                          excluaPeloPainel);
            EXPECT_TRUE(servico->arquivo(backup, "d2.bin"));
        } else {
            EXPECT_EQ(descartes(), std::vector<std::string>{descarte(backup, "", true)});
            EXPECT_EQ(modelo.aviso(), "Excluído");
            EXPECT_FALSE(servico->arquivo(backup, "d2.bin"));
        }
        EXPECT_FALSE(servico->arquivo(backup, "d1.bin"));
        EXPECT_FALSE(servico->arquivo(backup, "d3.bin"));
        // The remembered folder lives in the settings, outside the model, and would otherwise
        // still tie "Outra" to a backup in later cases.
        Ajustes::padrao().remover("backups");
    }
}

TEST_F(ExclusaoTeste, ADeletionCutByACrashIsTakenUpAtTheNextLaunchAndNothingIsSentAgain) {
    const auto backup = servico->criarPasta("Docs");
    for (const auto* nome : {"d1.bin", "d2.bin"})
        servico->guardar(backup, nome, nome);
    const auto item = docs(backup, false, {.enviados = {"d1.bin", "d2.bin"}});
    // Keeps the request from being acted on, so the files are still there when the second model
    // starts. In this test the name hides the helper that builds request bodies.
    std::optional<FeskTestes::Retencao> descarte(std::in_place, *servico, "step:discard");
    modelo.itens({item});
    modelo.pedirCancelar(item.id);
    modelo.confirmarCancelar(item.id, true);
    processarAte([&] { return descarte->segurados() == 1; });
    EXPECT_EQ(modelo.itens().at(0).motivo, Modelo::motivoExcluindo);
    // What a crash now leaves on the disk: the saved queue says the deletion is under way.
    const auto guardada = Ajustes::padrao().dados("fila");
    ASSERT_TRUE(guardada);
    EXPECT_NE(guardada->find(R"("excluindo":true)"), std::string::npos) << *guardada;

    // The next launch, while the cut request never reached the service.
    FeskTestes::ModeloDeTeste depois(geometria, ambiente());
    depois.retomarFilaGuardada();
    ASSERT_EQ(depois.itens().size(), 1u);
    EXPECT_EQ(depois.itens()[0].estado, Estado::pausado);
    EXPECT_EQ(depois.itens()[0].motivo, Modelo::motivoExcluindo);
    depois.pausarOuContinuar(item.id);
    EXPECT_EQ(depois.itens()[0].estado, Estado::pausado) << "no upload while it deletes";
    processarAte([&] { return depois.aviso().has_value(); });
    EXPECT_EQ(depois.aviso(), "Excluído");
    EXPECT_TRUE(depois.envios.empty());
    EXPECT_TRUE(depois.itens().empty()) << "cancelled, and the queue ended";
    // The saved queue is emptied too, so a further launch finds no deletion to take up.
    EXPECT_EQ(Ajustes::padrao().dados("fila"), "[]");
    EXPECT_FALSE(servico->arquivo(backup, "d1.bin"));
    EXPECT_FALSE(servico->arquivo(backup, "d2.bin"));
    descarte.reset();
}

TEST_F(ExclusaoTeste, AFailedDeletionKeepsTheRowWithItsReasonAndIsLoggedAndNotified) {
    const auto backup = servico->criarPasta("Docs");
    servico->guardar(backup, "d1.bin", "d1.bin");
    servico->programar({.rota = "step:discard", .vezes = 0, .status = 500});
    cancelarComExclusao(docs(backup, false, {.enviados = {"d1.bin"}}));
    EXPECT_EQ(modelo.aviso(), "Não deu para excluir");
    EXPECT_EQ(modelo.itens()[0].estado, Estado::pausado);
    EXPECT_EQ(modelo.itens()[0].motivo,
              "Não deu para excluir: falha programada" + excluaPeloPainel);
    // The whole list is compared, so exactly one notification is allowed. Its text says the folder
    // is still there, while the cause stands in the row and in the log.
    EXPECT_EQ(falso.notificacoes.postadas,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Não deu para excluir",
                   "Docs continua no fesk.drive. Exclua pelo painel, se quiser."}}));
    EXPECT_EQ(tempo->esperas(), (std::vector<double>{2, 4, 6})) << "the client's own retries";
    EXPECT_NE(registro().find("] cancelar Docs: não excluiu (falha programada)\n"),
              std::string::npos)
        << registro();
    EXPECT_TRUE(servico->arquivo(backup, "d1.bin"));
}

TEST_F(ExclusaoTeste, WhatCannotBeToldIsNeverDeletedAndTheRowSaysWhy) {
    struct Caso {
        const char* nome;
        bool backupNovo;
        // Nothing is known of what the item sent (a journal that was lost), or only what an
        // earlier form of the record kept.
        bool desconhecido;
        std::vector<std::string> adotados;
        bool semOrigem;
        // The bare cause, without capital or full stop: the row and the log each wrap it in their
        // own words.
        std::string motivo;
    };
    const Caso casos[] = {
        {"no record", false, true, {}, false, "sem registro do que foi enviado"},
        {"no record, a folder made for it holding complete files",
         true,
         true,
         {},
         false,
         "sem registro do que foi enviado"},
        {"an earlier form of the record",
         false,
         false,
         {"d1.bin"},
         false,
         "sem registro do que o backup já tinha"},
        {"the source is gone",
         false,
         false,
         {},
         true,
         "sem a origem, não dá para conferir o que foi enviado"},
        {"the source is gone, a folder made for it and a record that may lack files",
         true,
         false,
         {"d1.bin"},
         true,
         "sem a origem, não dá para conferir o que foi enviado"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limpar();
        const auto backup = servico->criarPasta("Docs");
        servico->guardar(backup, "d1.bin", "d1.bin");
        auto item = docs(backup, caso.backupNovo, {.enviados = {"d1.bin"}});
        if (caso.desconhecido || !caso.adotados.empty()) {
            // `docs` has written a full record, which these cases must not have. It is forgotten,
            // the item gets a new id, and only the adopted list is stored under it; an empty list
            // stands for knowing nothing.
            modelo.diario().esquecer(item.id);
            item.id = QUuid::createUuid();
            modelo.diario().adotar(item.id, caso.adotados);
        }
        if (caso.semOrigem) item.pasta = casa.casa() / "Sumiu";
        cancelarComExclusao(item);
        EXPECT_EQ(modelo.aviso(), "Não deu para excluir");
        EXPECT_EQ(modelo.itens().at(0).estado, Estado::pausado);
        EXPECT_EQ(modelo.itens().at(0).motivo,
                  "Não deu para excluir: " + caso.motivo + excluaPeloPainel);
        EXPECT_NE(registro().find("] cancelar Docs: não excluiu (" + caso.motivo + ")\n"),
                  std::string::npos)
            << registro();
        // The refusal comes before any request to delete, even for a folder made for the item,
        // because d1.bin is complete there and nothing tells whose it is.
        EXPECT_TRUE(descartes().empty());
        EXPECT_TRUE(servico->arquivo(backup, "d1.bin"));
    }

    // Without its source, a folder made for the item goes whole when it holds no complete file,
    // or when its record is complete and names every complete file it holds.
    for (const bool registrado : {false, true}) {
        SCOPED_TRACE(registrado ? "a complete record" : "no complete file");
        limpar();
        const auto backup = servico->criarPasta("Docs");
        // One round stores d1.bin and keeps the record that names it; the other leaves the folder
        // empty on the service and adopts an empty list. In both, no complete file is left
        // unexplained, so the whole folder may go.
        auto item = docs(backup, true, {.enviados = {"d1.bin"}});
        if (registrado) {
            servico->guardar(backup, "d1.bin", "d1.bin");
        } else {
            modelo.diario().adotar(item.id, {});
        }
        item.pasta = casa.casa() / "Sumiu";
        cancelarComExclusao(item);
        EXPECT_EQ(modelo.aviso(), "Excluído");
        EXPECT_EQ(descartes(), std::vector<std::string>{descarte(backup, "", true)});
        EXPECT_FALSE(servico->arquivo(backup, "d1.bin"));
    }
}

TEST_F(ExclusaoTeste, ACardThatIsOutIsDeletedFromItsRecordWhenTheRecordIsComplete) {
    for (const bool completo : {true, false}) {
        SCOPED_TRACE(completo ? "a complete record" : "a record that may lack files");
        limpar();
        const auto backup = servico->criarPasta("Viagem");
        servico->guardar(backup, "antes.jpg", "antes");
        for (const auto* nome : {"DCIM/1.jpg", "DCIM/2.jpg"})
            servico->guardar(backup, nome, nome);
        auto item = docs(backup, false,
                         {.anteriores = {"antes.jpg"},
                          .enviados = {"DCIM/1.jpg", "DCIM/2.jpg", "../fora.jpg"},
                          .incompleto = !completo});
        item.nome = "Viagem";
        // The mark makes the difference here. An ordinary item whose source is gone is refused in
        // an existing backup even with a complete record, while a card that is out is deleted from
        // its record alone.
        item.cartao = true;
        item.pasta = casa.casa() / "CARTAO";
        cancelarComExclusao(item);
        if (completo) {
            EXPECT_EQ(modelo.aviso(), "Excluído");
            // The path climbing out of the folder is dropped without being counted as something
            // that stayed, so the result is still a full deletion.
            EXPECT_EQ(descartes(),
                      std::vector<std::string>{descarte(backup, R"("DCIM/1.jpg","DCIM/2.jpg")")});
            EXPECT_FALSE(servico->arquivo(backup, "DCIM/1.jpg"));
        } else {
            // With a record that may lack files, not even the two confirmed photos go: without the
            // source nothing can stand in for the missing part.
            EXPECT_EQ(modelo.aviso(), "Não deu para excluir");
            EXPECT_EQ(modelo.itens().at(0).motivo,
                      "Não deu para excluir: sem a origem, não dá para conferir o que foi "
                      "enviado" +
                          excluaPeloPainel);
            EXPECT_TRUE(descartes().empty());
        }
        EXPECT_TRUE(servico->arquivo(backup, "antes.jpg"));
    }
}

TEST_F(ExclusaoTeste, NothingIsDeletedWithoutAFolderAClientOrTheChoiceAndNothingSentGoesAtOnce) {
    const auto backup = servico->criarPasta("Docs");
    servico->guardar(backup, "d1.bin", "d1.bin");
    struct Caso {
        const char* nome;
        bool semBackup, semCliente, excluir, semEnviados;
        // This process does not know what an earlier one left unfinished: the backup is asked.
        std::size_t inventarios;
        std::optional<std::string> aviso;
    };
    // Without a folder or a client, the choice to delete ends like a plain cancellation, with no
    // notice and nothing asked of the service. With nothing sent, the result is announced although
    // no deletion request was needed.
    const Caso casos[] = {
        {"kept", false, false, false, false, 1, std::nullopt},
        {"no folder", true, false, true, false, 0, std::nullopt},
        {"no client", false, true, true, false, 0, std::nullopt},
        {"nothing sent", false, false, true, true, 1, "Excluído"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limpar();
        auto item = docs(backup, false,
                         caso.semEnviados ? Registrado{} : Registrado{.enviados = {"d1.bin"}});
        if (caso.semBackup) item.backup.reset();
        // Set anew in each case, because the case without a client would otherwise leave the next
        // one without it too.
        cliente = caso.semCliente ? std::nullopt : std::optional(servico.api());
        modelo.itens({item});
        modelo.confirmarCancelar(item.id, caso.excluir);
        // Where no inventory is expected this can be true at once, so the wait after it is what
        // would catch a request that should not come.
        processarAte([&] {
            return servico->pedidos("step:inventory").size() == caso.inventarios &&
                   (modelo.itens().empty() || modelo.itens()[0].estado == Estado::cancelado);
        });
        // Long enough for a request sent after the inventory to have arrived.
        rodarEventosPor(300);
        EXPECT_EQ(modelo.aviso(), caso.aviso);
        EXPECT_TRUE(descartes().empty());
        EXPECT_TRUE(servico->pedidos("step:fail").empty());
    }
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
    EXPECT_TRUE(servico->arquivo(backup, "d1.bin"));
}

TEST(ExclusaoDepoisDeReabrir, WhatTheJournalLacksIsNeverDeletedAndTheRowSaysWhatStayed) {
    struct Caso {
        const char* nome;
        // The journal a crash left, for the item `<id>`.
        std::string diario;
        std::vector<std::string> descartes;
        // On screen, and in the row.
        std::string aviso;
        std::string motivo;
    };
    // Two lines for one item, the second with its run still open. It names d1.bin only, while the
    // service also has d2.bin: that is the one file the row says the record lacks.
    const std::string linhas = R"({"item":"<id>","anteriores":[],"enviando":true})"
                               "\n"
                               R"({"item":"<id>","enviados":["d1.bin"],"enviando":true})"
                               "\n";
    const Caso casos[] = {
        {"a journal that does not read",
         FeskTestes::bytesAleatorios(4096),
         {},
         "Não deu para excluir",
         Modelo::motivoSemRegistro},
        // The confirmation of d2.bin never reached the disk.
        {"a run a crash left open",
         linhas,
         {R"("d1.bin")"},
         "Excluído em parte",
         "Excluído em parte: ficou 1 arquivo que o registro não tem. Exclua pelo painel, se "
         "quiser."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Everything is built afresh for each case, so no queue or journal passes from one to the
        // next. Locals are destroyed in reverse order, so the later model goes before the
        // environment and the service it uses.
        FeskTestes::CasaTemporaria casa;
        FeskTestes::ServicoLocal servico;
        FeskTestes::ComTempoFalso tempo;
        FeskTestes::AmbienteFalso falso;
        Geometria geometria;
        auto ambiente = falso.ambiente();
        ambiente.cliente = [&] { return std::optional(servico.api()); };
        const auto backup = servico->criarPasta("Docs");
        fs::create_directories(casa.casa() / "Docs");
        for (const auto* nome : {"d1.bin", "d2.bin"}) {
            servico->guardar(backup, nome, nome);
            std::ofstream(casa.casa() / "Docs" / nome) << nome;
        }
        QUuid id;
        {
            // This model exists only to save the queue with the item in it. It is gone before the
            // journal is replaced, and just the id is kept outside the block.
            FeskTestes::ModeloDeTeste antes(geometria, ambiente);
            ItemFila item;
            item.nome = "Docs";
            item.pasta = casa.casa() / "Docs";
            item.backup = backup;
            item.estado = Estado::pausado;
            id = item.id;
            antes.itens({item});
        }
        std::string diario = caso.diario;
        const std::string texto = id.toString(QUuid::WithoutBraces).toStdString();
        // Each search starts over from the beginning. That ends because the id put in contains no
        // "<id>", and 4 is the length of the mark.
        for (auto n = diario.find("<id>"); n != std::string::npos; n = diario.find("<id>"))
            diario.replace(n, 4, texto);
        // Truncates whatever the first model left, and must come before the next model is built so
        // that this is the journal it finds.
        std::ofstream(Modelo::arquivoDoDiario(), std::ios::trunc) << diario;

        FeskTestes::ModeloDeTeste depois(geometria, ambiente);
        depois.retomarFilaGuardada();
        ASSERT_EQ(depois.itens().size(), 1u);
        depois.pedirCancelar(id);
        depois.confirmarCancelar(id, true);
        processarAte([&] { return depois.aviso().has_value(); });
        EXPECT_EQ(depois.aviso(), caso.aviso);
        EXPECT_TRUE(depois.avisoDeFalha());
        ASSERT_EQ(depois.itens().size(), 1u);
        EXPECT_EQ(depois.itens()[0].motivo, caso.motivo);
        std::vector<std::string> descartes;
        for (const auto& pedido : servico->pedidos("step:discard"))
            descartes.push_back(pedido.corpo);
        std::vector<std::string> esperados;
        for (const auto& caminhos : caso.descartes) {
            // Written out in full because the helper belongs to the fixture, which this test does
            // not use.
            esperados.push_back(R"({"all":false,"folderId":")" + backup + R"(","paths":[)" +
                                caminhos + R"(],"step":"discard"})");
        }
        EXPECT_EQ(descartes, esperados);
        // True in both cases: with an unreadable journal nothing is deleted, and with the open run
        // only the recorded d1.bin goes.
        EXPECT_TRUE(servico->arquivo(backup, "d2.bin"));
        if (esperados.empty()) {
            EXPECT_NE(
                registro().find("] cancelar Docs: não excluiu (sem registro do que foi enviado)\n"),
                std::string::npos)
                << registro();
        }
    }
}

TEST(ExclusaoSemModelo, AModelFreedMidJobHearsNothing) {
    FeskTestes::CasaTemporaria casa;
    FeskTestes::ServicoLocal servico;
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    const auto backup = servico->criarPasta("Docs");
    // The delayed answer leaves a span in which the request has arrived and the model can be freed
    // before hearing of it.
    servico->programar({.rota = "step:discard", .status = 500, .demora = 0.5});
    fs::create_directories(casa.casa() / "Docs");
    std::ofstream(casa.casa() / "Docs" / "d1.bin") << "d1.bin";
    auto ambiente = falso.ambiente();
    ambiente.cliente = [&] { return std::optional(servico.api()); };
    auto modelo = std::make_unique<FeskTestes::ModeloDeTeste>(geometria, ambiente);
    auto opcoes = modelo->opcoes();
    opcoes.avisarAoTerminar = true;
    modelo->opcoes(opcoes);
    auto item = FeskTestes::ComModelo::pasta("Docs", Estado::pausado);
    item.pasta = casa.casa() / "Docs";
    item.backup = backup;
    // Noting that the backup held nothing is needed even with an empty list: a record that does
    // not tell what was there before is refused, and no request would be sent.
    modelo->diario().encontrados(item.id, {});
    modelo->anotarEnviado(item.id, "d1.bin");
    modelo->itens({item});
    modelo->confirmarCancelar(item.id, true);
    // Showing a notice schedules its end on the agenda, which gives the last check something that
    // must disappear with the model.
    modelo->mostrarAviso("Pausado");
    processarAte([&] { return !servico->pedidos("step:discard").empty(); });

    modelo.reset();
    // Events go on running after the model is gone, so that the delayed answer arrives with nobody
    // to receive it. A callback that still used the model would run here.
    rodarEventosPor(1000);
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
    EXPECT_TRUE(falso.agenda.pendentes().empty()) << "the notice's end went with the model";
}

}  // namespace
