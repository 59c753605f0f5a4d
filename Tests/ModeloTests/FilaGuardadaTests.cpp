// The saved queue: what is written to the settings store and what comes back at launch.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "EspacoDeMontagem.h"
#include "ModeloDeTeste.h"
#include "PastaTemporaria.h"

using namespace FeskNotch;
using FeskTestes::rodarEventos;

namespace {

using Estado = ItemFila::Estado;

// The tests drive the saved queue from both ends. One end is the fixture's model: items are set on
// it and the raw text under the "fila" key is compared. The other end puts text in that key, by a
// model or by hand, and a second model restores from it as a new launch would. The two models
// share nothing but the surroundings passed to their constructors, so whatever comes back has
// passed through the store, the journal or the disk.
class FilaGuardadaTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    // The text exactly as stored, or nullopt when the key is absent. An empty queue is "[]", which
    // is a different answer from no key at all.
    static std::optional<std::string> guardada() { return Ajustes::padrao().dados("fila"); }

    // A new model (a new launch) restoring what the store holds.
    Modelo::Itens retomar() {
        // Built on the same geometry and surroundings as the fixture's model, so it sees the same
        // fake volumes and clock.
        FeskTestes::ModeloDeTeste novo(geometria, ambiente());
        novo.retomarFilaGuardada();
        // The queue is read only after the events have run, so the states returned are those
        // reached once the dispatcher has had its turn.
        rodarEventos();
        // Copied out because the model is destroyed on return. A test can still ask what the new
        // launch tried to send.
        envios = novo.envios;
        return novo.itens();
    }

    // Real folders and files, for the tests where restoring must find a source on the disk. Items
    // from pasta() point under /dados instead.
    FeskTestes::PastaTemporaria pastas;
    std::vector<ItemFila> envios;
};

// Six items go in and four come out: the finished and the cancelled ones are dropped and the rest
// keep their order. The comparison is of text, so the order of the keys counts too.
TEST_F(FilaGuardadaTeste, WritesTheUnfinishedItemsAsExactJson) {
    auto esperando = pasta("Férias");
    esperando.id = QUuid("0f6b2c1e-2f0a-4d1c-9a43-5b8e7d6c5a41");
    esperando.backup = "b1";
    esperando.backupNovo = true;
    esperando.volume = "1234-ABCD";
    esperando.cartao = true;
    auto soltos = pasta("Notas");
    soltos.id = QUuid("1a2b3c4d-0000-4000-8000-00000000000b");
    // An item has a folder or loose files. With the folder reset, its record has no "pasta" key
    // and the list is filled in.
    soltos.pasta.reset();
    // The quotes inside the second name show that paths are escaped as JSON strings.
    soltos.soltos = {"/casa/a.txt", "/casa/b \"c\".txt"};
    soltos.dentroDe = Ajustes::PastaPadrao{"f9", "Documentos"};
    soltos.soltosNaRaiz = true;
    soltos.estado = Estado::pausado;
    soltos.motivo = "Pausado";
    // There is no failed state in the record. The item is saved as paused, its reason built around
    // the failure's text: "pasta vazia" becomes "Não terminou: pasta vazia. Toque em continuar."
    auto falhou = pasta("Vazia", Estado::falha("pasta vazia"));
    falhou.id = QUuid("1a2b3c4d-0000-4000-8000-00000000000c");
    // An item being sent is saved with "pausado" false, just like a waiting one, so the next
    // launch can take it up without being asked.
    auto enviando = pasta("Agora", Estado::enviando);
    enviando.id = QUuid("1a2b3c4d-0000-4000-8000-00000000000d");
    enviando.motivo = "Conferindo";
    modelo.itens({esperando, pasta("Pronta", Estado::concluido), soltos, falhou,
                  pasta("Cancelada", Estado::cancelado), enviando});

    EXPECT_EQ(guardada(),
              R"([{"nome":"Férias","pasta":"/dados/Férias","soltos":[],"cartao":true,)"
              R"("pausado":false,"backup":"b1","volume":"1234-ABCD","soltosNaRaiz":false,)"
              R"("id":"0f6b2c1e-2f0a-4d1c-9a43-5b8e7d6c5a41","backupNovo":true},)"
              R"({"nome":"Notas","soltos":["/casa/a.txt","/casa/b \"c\".txt"],"cartao":false,)"
              R"("dentroDe":{"id":"f9","nome":"Documentos"},"pausado":true,"motivo":"Pausado",)"
              R"("soltosNaRaiz":true,"id":"1a2b3c4d-0000-4000-8000-00000000000b",)"
              R"("backupNovo":false},)"
              R"({"nome":"Vazia","pasta":"/dados/Vazia","soltos":[],"cartao":false,"pausado":true,)"
              R"("motivo":"Não terminou: pasta vazia. Toque em continuar.","soltosNaRaiz":false,)"
              R"("id":"1a2b3c4d-0000-4000-8000-00000000000c","backupNovo":false},)"
              R"({"nome":"Agora","pasta":"/dados/Agora","soltos":[],"cartao":false,)"
              R"("pausado":false,"motivo":"Conferindo","soltosNaRaiz":false,)"
              R"("id":"1a2b3c4d-0000-4000-8000-00000000000d","backupNovo":false}])");

    // With nothing unfinished left the key is kept and holds an empty array, so the items saved
    // before cannot return at the next launch.
    modelo.itens({pasta("Pronta", Estado::concluido)});
    EXPECT_EQ(guardada(), "[]");
}

TEST_F(FilaGuardadaTeste, TheStoreIsWrittenOnlyWhenTheTextChanges) {
    const auto item = pasta("A", Estado::enviando);
    modelo.itens({item});
    ASSERT_TRUE(guardada());
    // Written by someone else: only a write of ours would replace it.
    Ajustes::padrao().definirDados("fila", "marca");
    // None of these three counters is part of the record, so the text comes out the same. The
    // comparison has to be with the text the model last produced: against the store, "marca" would
    // look like a difference and be overwritten.
    modelo.alterarItem(item.id, [](ItemFila& i) {
        i.feito = 10;
        i.total = 100;
        i.arquivosProntos = 1;
    });
    EXPECT_EQ(guardada(), "marca") << "progress alone writes nothing";
    // Pausing turns "pausado" from false to true, so the text differs and the write replaces the
    // mark.
    modelo.alterarItem(item.id, [](ItemFila& i) { i.estado = Estado::pausado; });
    EXPECT_NE(guardada(), "marca");

    // The change below, from paused to waiting, would alter the text and cause a write in a normal
    // model. The mark can survive only because of this switch.
    modelo.retrato(true);
    Ajustes::padrao().definirDados("fila", "marca");
    modelo.alterarItem(item.id, [](ItemFila& i) { i.estado = Estado::esperando; });
    EXPECT_EQ(guardada(), "marca") << "a screenshot model never saves";
}

// Two stores are told apart here: the queue in the settings, and the journal, which lists the
// files sent under each item's id. Sending a file touches only the journal, and the clock's tick
// groups those writes.
TEST_F(FilaGuardadaTeste, WhatWasSentReachesTheJournalAtTheClocksNextTickWithoutASaveOfTheQueue) {
    auto item = pasta("A");
    item.backupNovo = true;
    {
        // A model of its own in an inner block, so that closing the block stands for quitting the
        // application.
        FeskTestes::ModeloDeTeste aberto(geometria, ambiente());
        aberto.itens({item});
        // Starts the dispatcher, and with it the half-second clock that the steps below are
        // measured against.
        aberto.proximo();
        rodarEventos();
        // The journal as the disk holds it once the writes asked for are done.
        const auto noDisco = [&] {
            aberto.diario().esperar();
            // An item with no journal record yet gives an empty one here, so the check before the
            // first tick compares an empty list and does not fail on a missing key.
            return FeskTestes::diarioNoDisco()[item.id].enviados;
        };
        // Written by someone else: only a save of the queue would replace it.
        Ajustes::padrao().definirDados("fila", "marca");

        // The clock ticks every half second from the dispatcher's start.
        aberto.anotarEnviado(item.id, "b.jpg");
        // Noted after "b.jpg" on purpose: the journal must keep the order of sending, and a sorted
        // list would show.
        aberto.anotarEnviado(item.id, "a.jpg");
        // Just short of the tick. The 0.01 that follows brings the total to 0.5, where both names
        // are written together.
        falso.agenda.avancar(0.49);
        EXPECT_TRUE(noDisco().empty()) << "not before the tick";
        falso.agenda.avancar(0.01);
        EXPECT_EQ(noDisco(), (std::vector<std::string>{"b.jpg", "a.jpg"})) << "at the tick";
        aberto.anotarEnviado(item.id, "c.jpg");
        // The second tick, at 1.0 from the start. It adds the new name to those already written
        // and does not replace them.
        falso.agenda.avancar(0.5);
        EXPECT_EQ(noDisco(), (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg"}));
        EXPECT_EQ(guardada(), "marca") << "the saved queue is not written for them";

        // The pause changes the record's text, so the queue is saved over the mark. The relaunch
        // further down needs a readable queue in the store to find this item.
        aberto.pausarOuContinuar(item.id);
        // Between ticks: the quit writes it.
        aberto.anotarEnviado(item.id, "d.jpg");
    }
    // Read without waiting for the journal: once the model is gone its last write must already be
    // on the disk.
    const auto noDisco = FeskTestes::diarioNoDisco()[item.id];
    EXPECT_EQ(noDisco.enviados, (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg", "d.jpg"}));
    // The item was followed from its first file, so the list is known to be whole. Compare the
    // restored records that have no id, which are marked incomplete.
    EXPECT_FALSE(noDisco.incompleto);

    // The next launch finds the item under its id, its folder as made for it.
    const auto itens = retomar();
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_EQ(itens[0].id, item.id);
    EXPECT_TRUE(itens[0].backupNovo);
    // Restoring takes up the existing record and neither empties it nor repeats its names.
    EXPECT_EQ(FeskTestes::diarioNoDisco()[item.id].enviados, noDisco.enviados);
}

TEST_F(FilaGuardadaTeste, PathsThatAreNotUtf8AreSavedAsTheirBytesAndComeBackExactly) {
    // A folder under a parent whose name is not UTF-8, and loose files of which one is not.
    const auto fotos = pastas / "caf\xe9" / "Fotos";
    // The byte E9 followed by a slash is not valid UTF-8, and JSON text cannot hold it as it is.
    // The folder has to exist, or the item would come back paused for want of its source.
    std::filesystem::create_directories(fotos);
    // The byte FF does not occur in UTF-8 at all.
    const auto estranho = pastas.escrever("a\xff.txt", "1");
    const auto comum = pastas.escrever("b.txt", "2");
    auto naPasta = pasta("Fotos");
    naPasta.id = QUuid("1a2b3c4d-0000-4000-8000-000000000001");
    naPasta.pasta = fotos;
    auto soltos = pasta("Soltos");
    soltos.id = QUuid("1a2b3c4d-0000-4000-8000-000000000002");
    soltos.pasta.reset();
    // One odd name is enough to send the whole list to "soltosEmBase64", the plain "b.txt"
    // included, so the files stay in one list and in their order. "soltos" is then written empty.
    soltos.soltos = {comum, estranho};
    modelo.itens({naPasta, soltos});

    // Encodes the path's own bytes. Passing through QString would replace the invalid ones and
    // lose the name.
    const auto base64 = [](const std::filesystem::path& caminho) {
        return QByteArray::fromStdString(caminho.string()).toBase64().toStdString();
    };
    // The plain keys of such a path are left out: an earlier reader finds an item without a
    // source, and still reads the whole queue.
    EXPECT_EQ(guardada(), R"([{"nome":"Fotos","soltos":[],"cartao":false,"pausado":false,)"
                          R"("soltosNaRaiz":false,"id":"1a2b3c4d-0000-4000-8000-000000000001",)"
                          R"("backupNovo":false,"pastaEmBase64":")" +
                              base64(fotos) +
                              R"("},{"nome":"Soltos","soltos":[],"cartao":false,"pausado":false,)"
                              R"("soltosNaRaiz":false,"id":"1a2b3c4d-0000-4000-8000-000000000002",)"
                              R"("backupNovo":false,"soltosEmBase64":[")" +
                              base64(comum) + R"(",")" + base64(estranho) + R"("]}])");

    const auto itens = retomar();
    ASSERT_EQ(itens.size(), 2u);
    EXPECT_EQ(itens[0].pasta, fotos);
    EXPECT_EQ(itens[0].estado.caso(), Estado::preparando) << "its folder was found";
    EXPECT_EQ(itens[1].soltos, (std::vector<std::filesystem::path>{comum, estranho}));
    // Waiting and not paused: an item whose loose files are all missing is paused, so at least one
    // was found by its decoded name.
    EXPECT_EQ(itens[1].estado.caso(), Estado::esperando);
}

// A failure can carry two texts, a short one in the state and a longer one in the row. "motivo" is
// built from the short one, "motivoDaFalha" keeps the longer one, and the restart prefers the
// longer when there is one.
TEST_F(FilaGuardadaTeste, AFailedRowKeepsItsOwnReasonAfterARestart) {
    std::filesystem::create_directories(pastas / "Fotos");
    auto recusado = pasta("Fotos", Estado::falha("1 nome que o fesk.drive não aceita"));
    recusado.pasta = pastas / "Fotos";
    recusado.motivo = "O fesk.drive não aceita o nome de a:b. Mude o nome ou encurte o caminho.";
    auto vazia = pasta("Vazia", Estado::falha("pasta vazia"));
    // Both items point at the folder that exists, so neither reason can be replaced by the one for
    // a folder not found.
    vazia.pasta = pastas / "Fotos";
    modelo.itens({recusado, vazia});
    // If nothing was saved, parsing the empty text throws and the test fails here.
    const auto registros = nlohmann::json::parse(guardada().value_or(""));
    EXPECT_EQ(registros.at(0).at("motivo"),
              "Não terminou: 1 nome que o fesk.drive não aceita. Toque em continuar.");
    EXPECT_EQ(registros.at(0).at("motivoDaFalha"), *recusado.motivo);
    // This item had no reason of its own, so the extra key is left out and the built text is what
    // the row shows again.
    EXPECT_FALSE(registros.at(1).contains("motivoDaFalha"));

    const auto itens = retomar();
    ASSERT_EQ(itens.size(), 2u);
    // A failed item returns as paused, so it is not sent again until someone continues it.
    EXPECT_EQ(itens[0].estado.caso(), Estado::pausado);
    EXPECT_EQ(itens[0].motivo, recusado.motivo);
    EXPECT_EQ(itens[1].estado.caso(), Estado::pausado);
    EXPECT_EQ(itens[1].motivo, "Não terminou: pasta vazia. Toque em continuar.");
}

// The records are written by hand, with no "id" and mostly without the newer keys. Each one sets a
// different mix of path, volume and pause, and the table further down gives the state and reason
// it must lead to.
TEST_F(FilaGuardadaTeste, RestoresEachItemByWhetherItsSourceIsStillThere) {
    const auto presente = pastas / "presente";
    std::filesystem::create_directories(presente);
    const auto noDisco = pastas / "disco";
    std::filesystem::create_directories(noDisco);
    // The fake volumes report this folder as being on "UUID-1". A record naming that volume
    // matches; one naming "UUID-2" does not, although the folder is there.
    falso.volumes.uuids[noDisco] = "UUID-1";
    const auto arquivo = pastas.escrever("um.txt", "1");
    const std::string p = presente.string();
    const std::string d = noDisco.string();
    const std::string f = arquivo.string();
    // Never created, so it stands for a source that has been deleted.
    const std::string sumida = (pastas / "sumida").string();
    const std::string texto =
        R"([{"nome":"Presente","pasta":")" + p +
        R"(","soltos":[],"cartao":false,"pausado":false,"backup":"b1"},)"
        R"({"nome":"Pausada","pasta":")" +
        p +
        R"(","soltos":[],"cartao":false,"pausado":true,"motivo":"Não terminou: pasta vazia. Toque em continuar."},)"
        R"({"nome":"Soltos","soltos":[")" +
        sumida + R"(",")" + f +
        R"("],"cartao":false,"pausado":false,"volume":"OUTRO","soltosNaRaiz":true},)"
        R"({"nome":"SoltosSumidos","soltos":[")" +
        sumida +
        R"("],"cartao":false,"pausado":false},)"
        R"({"nome":"NoDisco","pasta":")" +
        d +
        R"(","soltos":[],"cartao":true,"pausado":false,"volume":"UUID-1"},)"
        R"({"nome":"OutroDisco","pasta":")" +
        d +
        R"(","soltos":[],"cartao":false,"pausado":false,"volume":"UUID-2"},)"
        R"({"nome":"Apagada","pasta":")" +
        sumida +
        R"(","soltos":[],"cartao":false,"pausado":false,"dentroDe":null,"motivo":null},)"
        R"({"nome":"Media","pasta":"/media/eu/CARTAO/DCIM","soltos":[],"cartao":true,"pausado":false},)"
        R"({"nome":"RunMedia","pasta":"/run/media/eu/X","soltos":[],"cartao":false,"pausado":false},)"
        R"({"nome":"Mnt","pasta":"/mnt/usb","soltos":[],"cartao":false,"pausado":false},)"
        R"({"nome":"SoltosNoDisco","soltos":["/media/eu/X/a.jpg"],"cartao":false,"pausado":false},)"
        R"({"nome":"Dentro","pasta":"/dentro/media/x","soltos":[],"cartao":false,"pausado":false,)"
        R"("dentroDe":{"id":"f1","nome":"Fotos"},"extra":1},)"
        R"({"nome":"TextoAntigo","pasta":")" +
        p +
        R"(","soltos":[],"cartao":false,"pausado":true,"motivo":"Pasta não encontrada neste Mac."}])";
    // Null is accepted for the optional "dentroDe" and "motivo" and reads as absent, and the
    // unknown key "extra" is passed over without rejecting the queue.
    Ajustes::padrao().definirDados("fila", texto);

    const auto itens = retomar();
    const std::string disco = Modelo::motivoDiscoDesconectado;
    const std::string naoEncontrada = "Pasta não encontrada neste computador.";
    struct Esperado {
        std::string nome;
        Estado::Caso estado;
        std::optional<std::string> motivo;
    };
    // A missing source under /media, /run/media or /mnt is put down to a disconnected disk.
    // Elsewhere it is a folder not found, and /dentro/media/x shows that only the start of the
    // path counts. One loose file still present is enough to keep "Soltos" going. An item saved as
    // paused keeps its reason word for word, even the old wording in the last row.
    const std::vector<Esperado> esperados = {
        {"Presente", Estado::preparando, std::nullopt},
        {"Pausada", Estado::pausado, "Não terminou: pasta vazia. Toque em continuar."},
        {"Soltos", Estado::esperando, std::nullopt},
        {"SoltosSumidos", Estado::pausado, naoEncontrada},
        {"NoDisco", Estado::esperando, std::nullopt},
        {"OutroDisco", Estado::pausado, naoEncontrada},
        {"Apagada", Estado::pausado, naoEncontrada},
        {"Media", Estado::pausado, disco},
        {"RunMedia", Estado::pausado, disco},
        {"Mnt", Estado::pausado, disco},
        {"SoltosNoDisco", Estado::pausado, disco},
        {"Dentro", Estado::pausado, naoEncontrada},
        {"TextoAntigo", Estado::pausado, "Pasta não encontrada neste Mac."},
    };
    ASSERT_EQ(itens.size(), esperados.size());
    for (std::size_t n = 0; n < itens.size(); ++n) {
        SCOPED_TRACE(esperados[n].nome);
        EXPECT_EQ(itens[n].nome, esperados[n].nome);
        EXPECT_EQ(itens[n].estado.caso(), esperados[n].estado);
        EXPECT_EQ(itens[n].motivo, esperados[n].motivo);
        EXPECT_FALSE(itens[n].backupNovo);
        // These records carry neither an id nor a list of sent files, so the journal entry made
        // for each is marked incomplete.
        EXPECT_TRUE(FeskTestes::diarioNoDisco()[itens[n].id].incompleto)
            << "nothing known of what it sent before";
    }
    ASSERT_EQ(envios.size(), 1u) << "the dispatcher ran after the last item";
    // Of the items ready to go, the first is dispatched and so is preparing, while the others stay
    // waiting.
    EXPECT_EQ(envios[0].nome, "Presente");
    EXPECT_EQ(itens[0].backup, "b1");
    EXPECT_EQ(itens[0].pasta, presente);
    // The missing file stays in the list beside the one that was found; restoring does not trim
    // the item.
    EXPECT_EQ(itens[2].soltos, (std::vector<std::filesystem::path>{sumida, arquivo}));
    EXPECT_TRUE(itens[2].soltosNaRaiz);
    EXPECT_FALSE(itens[0].soltosNaRaiz) << "absent reads as false";
    EXPECT_EQ(itens[2].volume, "OUTRO");
    EXPECT_TRUE(itens[4].cartao);
    EXPECT_EQ(itens[11].dentroDe, (Ajustes::PastaPadrao{"f1", "Fotos"}));
    // Records without an id are each given a new one. Sharing one would mix their journal entries.
    EXPECT_NE(itens[0].id, itens[1].id);
}

TEST_F(FilaGuardadaTeste, ARestoredQueueIsSavedAgainInItsNewForm) {
    const auto presente = pastas / "presente";
    std::filesystem::create_directories(presente);
    Ajustes::padrao().definirDados(
        "fila", R"([{"nome":"A","pasta":")" + presente.string() +
                    R"(","soltos":[],"cartao":false,"pausado":false,"soltosNaRaiz":false},)"
                    R"({"nome":"B","pasta":"/sumiu","soltos":[],"cartao":false,"pausado":false}])");
    const auto itens = retomar();
    ASSERT_EQ(itens.size(), 2u);
    // The ids are made during the restore, so the expected text has to take them from the restored
    // items.
    const auto id = [&](std::size_t n) {
        return itens[n].id.toString(QUuid::WithoutBraces).toStdString();
    };
    // The saved text reflects what the restore decided: both records gain "id" and "backupNovo",
    // and B, whose folder is gone, is now paused with its reason. A is already preparing, which
    // still counts as not paused.
    EXPECT_EQ(guardada(),
              R"([{"nome":"A","pasta":")" + presente.string() +
                  R"(","soltos":[],"cartao":false,"pausado":false,"soltosNaRaiz":false,"id":")" +
                  id(0) +
                  R"(","backupNovo":false},)"
                  R"({"nome":"B","pasta":"/sumiu","soltos":[],"cartao":false,"pausado":true,)"
                  R"("motivo":"Pasta não encontrada neste computador.","soltosNaRaiz":false,)"
                  R"("id":")" +
                  id(1) + R"(","backupNovo":false}])");
}

TEST_F(FilaGuardadaTeste, EarlierFormsOfTheRecordLoadAsBeforeAndKeepWhatTheySayWasSent) {
    const std::string id = "5d0c9c43-7f4e-4b7a-9c55-3f1f0f2b9e10";
    std::filesystem::create_directories(Modelo::arquivoDoDiario().parent_path());
    // A journal line under the id that two of the records below claim. It has to be on the disk
    // before the model starts.
    std::ofstream(Modelo::arquivoDoDiario())
        << R"({"item":")" << id << R"(","enviados":["c.jpg"],"enviando":false})"
        << "\n";
    // All four are paused, so nothing is dispatched that could add to their lists of sent files
    // before they are compared.
    Ajustes::padrao().definirDados(
        "fila",
        R"([{"nome":"Antigo","soltos":[],"cartao":false,"pausado":true,"enviados":["a","b"]},)"
        R"({"nome":"SemRegistro","soltos":[],"cartao":false,"pausado":true},)"
        R"({"nome":"Novo","soltos":[],"cartao":false,"pausado":true,"id":")" +
            id +
            R"(","backupNovo":true},)"
            R"({"nome":"Repetido","soltos":[],"cartao":false,"pausado":true,"id":")" +
            id + R"("}])");

    const auto itens = retomar();
    const auto diario = FeskTestes::diarioNoDisco();
    struct Esperado {
        const char* nome;
        bool mesmoId;
        bool backupNovo;
        std::vector<std::string> enviados;
        bool incompleto;
    };
    // The list inside the old record moves to the journal under a new id, marked incomplete.
    // "Novo" finds its own entry, with "c.jpg" and complete. "Repetido" claims an id already
    // taken, so it gets a new one and does not inherit "c.jpg".
    const Esperado esperados[] = {
        {"Antigo", false, false, {"a", "b"}, true},
        {"SemRegistro", false, false, {}, true},
        {"Novo", true, true, {"c.jpg"}, false},
        // The id is the first one's: this one's record is not known.
        {"Repetido", false, false, {}, true},
    };
    ASSERT_EQ(itens.size(), std::size(esperados));
    for (std::size_t n = 0; n < itens.size(); ++n) {
        const auto& esperado = esperados[n];
        SCOPED_TRACE(esperado.nome);
        EXPECT_EQ(itens[n].nome, esperado.nome);
        EXPECT_EQ(itens[n].id == QUuid(QString::fromStdString(id)), esperado.mesmoId);
        EXPECT_EQ(itens[n].backupNovo, esperado.backupNovo);
        // Looked up with find, so an item without a journal entry fails here and does not pass as
        // an empty one.
        const auto registro = diario.find(itens[n].id);
        ASSERT_NE(registro, diario.end());
        EXPECT_EQ(registro->second.enviados, esperado.enviados);
        EXPECT_EQ(registro->second.incompleto, esperado.incompleto);
    }
    EXPECT_EQ(guardada().value_or("").find("enviados"), std::string::npos)
        << "saved again in the new form";
}

// One bad record rejects the whole queue, even after a good one, as in "no cartao". The stored
// text is then left as it was, because saving the empty queue over it would lose the items for
// good.
TEST_F(FilaGuardadaTeste, AnUnreadableSavedQueueRestoresNothingAndIsKept) {
    // Each case but the last breaks one rule of the format. Null is refused for a required key
    // such as "cartao", unlike the optional ones. The last is a valid queue with nothing in it.
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"not JSON", "[{"},
        {"not an array", R"({"nome":"A"})"},
        {"no cartao", R"([{"nome":"A","pasta":"/x","soltos":[],"cartao":false,"pausado":false},)"
                      R"({"nome":"B","pasta":"/y","soltos":[],"pausado":false}])"},
        {"cartao null", R"([{"nome":"A","soltos":[],"cartao":null,"pausado":false}])"},
        {"a number for a name", R"([{"nome":1,"soltos":[],"cartao":false,"pausado":false}])"},
        {"a loose file that is not text",
         R"([{"nome":"A","soltos":[1],"cartao":false,"pausado":false}])"},
        {"a destination without a name",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"dentroDe":{"id":"f"}}])"},
        {"a reason that is not text",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"motivo":false}])"},
        {"sent paths that are not a list",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"enviados":"a"}])"},
        {"a sent path that is not text",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"enviados":["a",1]}])"},
        {"an id that is not text",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"id":7}])"},
        {"a folder's bytes that are not base64",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"pastaEmBase64":"***"}])"},
        {"loose files' bytes that are not a list",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"soltosEmBase64":"YQ=="}])"},
        {"a new folder that is not a boolean",
         R"([{"nome":"A","soltos":[],"cartao":false,"pausado":false,"backupNovo":"sim"}])"},
        {"not an object", R"([1])"},
        {"empty", "[]"},
    };
    for (const auto& [nome, texto] : casos) {
        SCOPED_TRACE(nome);
        Ajustes::padrao().definirDados("fila", texto);
        FeskTestes::ModeloDeTeste novo(geometria, ambiente());
        novo.retomarFilaGuardada();
        rodarEventos();
        EXPECT_TRUE(novo.itens().empty());
        // Compared after the events have run, so a save made late would be noticed as well.
        EXPECT_EQ(guardada(), texto);
    }
    // Nothing is left scheduled by any of the cases, neither the dispatcher's clock nor a retry of
    // the write.
    EXPECT_TRUE(falso.agenda.pendentes().empty()) << "the dispatcher did not run";

    Ajustes::padrao().remover("fila");
    retomar();
    // With no saved queue, a launch does not create the key either.
    EXPECT_EQ(guardada(), std::nullopt);
}

// A full or read-only settings folder, on a small file system of the test's own: the test runs
// itself again in a user and mount namespace, where it may mount.
TEST_F(FilaGuardadaTeste, AQueueTheDiskRefusesIsToldOnItsRowsAndWrittenOnceItCanBe) {
    namespace fs = std::filesystem;
    // The variable tells the two runs apart. Without it this is the outer run, which starts the
    // inner one, expects it to exit with 0 and returns before reaching the mounts.
    if (!std::getenv("FESK_MONTAR_AJUSTES")) {
        if (!FeskTestes::EspacoDeMontagem::permitido())
            GTEST_SKIP() << "user namespaces are not allowed here: no full folder to write to";
        // The inner run is picked by this name, so it has to change together with the test's.
        EXPECT_EQ(FeskTestes::EspacoDeMontagem::rodar(
                      "FilaGuardadaTeste.AQueueTheDiskRefusesIsToldOnItsRowsAndWrittenOnceItCanBe",
                      {{"FESK_MONTAR_AJUSTES", "1"}}),
                  0);
        return;
    }
    // The small file system is mounted over the settings folder itself, so the model's ordinary
    // writes meet the full or read-only disk.
    const auto lugar = Ajustes::padrao().arquivo().parent_path();
    fs::create_directories(lugar);
    const auto sistema = [](const std::string& linha) { return std::system(linha.c_str()) == 0; };
    // Counts how often a piece of text occurs in the log.
    const auto linhas = [](const std::string& trecho) {
        const auto texto = FeskTestes::registro();
        int n = 0;
        for (auto pos = texto.find(trecho); pos != std::string::npos;
             pos = texto.find(trecho, pos + 1))
            ++n;
        return n;
    };
    for (const bool cheio : {true, false}) {
        SCOPED_TRACE(cheio ? "full" : "read-only");
        ASSERT_TRUE(sistema("mount -t tmpfs -o size=64k tmpfs '" + lugar.string() + "'"));
        // Gives the new, empty mount a good write first. The later check that the disk still holds
        // "[]" depends on it.
        modelo.itens({});
        ASSERT_EQ(guardada(), "[]");
        if (cheio) {
            // 128 << 10 is 131072 bytes, twice the 64k the mount holds, so the file takes all the
            // room there is and the next write of the queue finds none.
            std::ofstream(lugar / "enchimento", std::ios::binary) << std::string(128 << 10, 'x');
        } else {
            // The mount keeps its contents when it turns read-only, so the earlier "[]" can still
            // be read.
            ASSERT_TRUE(sistema("mount -o remount,ro '" + lugar.string() + "'"));
        }
        // The log carries over from the first round, so the second one has to compare with the
        // count so far.
        const auto antes = linhas("] fila não gravada em ");

        modelo.itens({pasta("Nova")});
        // The row had no reason of its own, which leaves room for this one. The failure is also
        // told in the model's notice.
        EXPECT_EQ(modelo.itens()[0].motivo, Modelo::motivoFilaNaoGravada);
        EXPECT_EQ(modelo.aviso(), "Não deu para gravar a fila");
        EXPECT_TRUE(modelo.avisoDeFalha());
        // A row that tells something else keeps it; one more row is told too, the log once.
        auto semDisco = pasta("Sem disco", Estado::pausado);
        semDisco.motivo = Modelo::motivoDiscoDesconectado;
        // A second failed write while the first is still unsolved. The first row is passed back
        // with the reason it was given, and the log must still grow by one line only.
        modelo.itens({modelo.itens()[0], semDisco, pasta("Outra")});
        EXPECT_EQ(modelo.itens()[1].motivo, Modelo::motivoDiscoDesconectado);
        EXPECT_EQ(modelo.itens()[2].motivo, Modelo::motivoFilaNaoGravada);
        EXPECT_EQ(linhas("] fila não gravada em " + Ajustes::padrao().arquivo().string() + "\n"),
                  antes + 1);
        EXPECT_EQ(guardada(), "[]") << "the queue on the disk is the last one written";
        // The failed write leaves a retry on the clock, which the step below sets off.
        EXPECT_EQ(falso.agenda.pendentes().back(), Modelo::esperaParaGravarAFila);

        // Room again: the retry writes the queue, and the rows no longer say otherwise.
        if (cheio) {
            fs::remove(lugar / "enchimento");
        } else {
            ASSERT_TRUE(sistema("mount -o remount,rw '" + lugar.string() + "'"));
        }
        // Only time passes here: the queue is not touched, so the write can come only from the
        // retry.
        falso.agenda.avancar(Modelo::esperaParaGravarAFila);
        EXPECT_EQ(modelo.itens()[0].motivo, std::nullopt);
        // The retry clears its own reason and no other: the disconnected disk is still true of
        // this row.
        EXPECT_EQ(modelo.itens()[1].motivo, Modelo::motivoDiscoDesconectado);
        EXPECT_EQ(modelo.itens()[2].motivo, std::nullopt);
        // A new launch reads all three rows, which proves the retry wrote the whole current queue
        // and not just the first item that failed.
        const auto voltaram = retomar();
        ASSERT_EQ(voltaram.size(), 3u);
        EXPECT_EQ(voltaram[0].nome, "Nova");
        EXPECT_EQ(voltaram[2].nome, "Outra");
        // Each round mounts afresh, so the second starts with an empty folder and not with what
        // the first one left.
        ASSERT_TRUE(sistema("umount '" + lugar.string() + "'"));
    }
}

}  // namespace
