// The journal of what each queue item sent, as a later process reads it back.
#include "FeskNotch/Modelo/DiarioDeEnviados.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BytesAleatorios.h"
#include "PastaTemporaria.h"

using FeskNotch::DiarioDeEnviados;

namespace {

std::vector<std::string> textos(const std::shared_ptr<const FeskNotch::CaminhosOrdenados>& lista) {
    return lista->textos();
}

class DiarioTeste : public testing::Test {
protected:
    std::filesystem::path arquivo() const { return pasta / "config" / "enviados.jsonl"; }

    // A new process's journal over the same file, holding the records of `ids`.
    std::unique_ptr<DiarioDeEnviados> abrir(const std::set<QUuid>& ids,
                                            const std::set<QUuid>& comBackup = {}) {
        auto diario = std::make_unique<DiarioDeEnviados>([this] { return arquivo(); });
        diario->carregar(ids, comBackup);
        return diario;
    }

    std::string noDisco() const { return FeskTestes::lerArquivo(arquivo()); }

    FeskTestes::PastaTemporaria pasta;
    const QUuid x = QUuid::createUuid();
    const QUuid y = QUuid::createUuid();
};

TEST_F(DiarioTeste, ARunThatItsProcessLeftOpenMakesTheRecordIncompleteForGood) {
    // What a crash in the middle of x's run leaves: its start and the paths written so far, and
    // nothing of what the end of the process writes.
    std::string deixado;
    {
        auto diario = abrir({});
        diario->comecarEnvio(x);
        diario->anotar(x, "a.jpg");
        diario->comecarEnvio(y);
        diario->anotar(y, "c.jpg");
        diario->terminarEnvio(y);
        diario->esperar();
        deixado = noDisco();
        diario->anotar(x, "perdido.jpg");
    }
    std::ofstream(arquivo(), std::ios::trunc) << deixado;

    {
        auto diario = abrir({x, y});
        EXPECT_EQ(textos(diario->registro(x).enviados), std::vector<std::string>{"a.jpg"});
        EXPECT_TRUE(diario->registro(x).incompleto);
        EXPECT_EQ(textos(diario->registro(y).enviados), std::vector<std::string>{"c.jpg"});
        EXPECT_FALSE(diario->registro(y).incompleto) << "its run was closed";
        // A later run that ends well does not bring back what the cut one lost.
        diario->comecarEnvio(x);
        diario->anotar(x, "b.jpg");
        diario->terminarEnvio(x);
    }
    const auto diario = abrir({x});
    EXPECT_EQ(textos(diario->registro(x).enviados), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(diario->registro(x).incompleto);
}

TEST_F(DiarioTeste, ATornLastLineAndTheLinesOfItemsNoLongerHeldGoAtTheNextWrite) {
    {
        auto diario = abrir({});
        diario->anotar(x, "a.jpg");
        diario->anotar(y, "c.jpg");
    }
    // A write cut short in the middle of a line.
    std::ofstream(arquivo(), std::ios::app)
        << R"({"item":")" << y.toString().toStdString() << R"(","envia)";
    {
        // y's record is no longer asked for: its lines are dropped with the torn one.
        auto diario = abrir({x}, {x, y});
        EXPECT_EQ(textos(diario->registro(x).enviados), std::vector<std::string>{"a.jpg"});
        EXPECT_FALSE(diario->registro(x).incompleto) << "a torn line is no unreadable one";
        EXPECT_FALSE(diario->registro(y).existe);
        diario->anotar(x, "b.jpg");
    }
    const std::string item = R"({"item":")" + x.toString(QUuid::WithoutBraces).toStdString();
    EXPECT_EQ(noDisco(), item +
                             R"(","enviados":["a.jpg"],"enviando":false})"
                             "\n" +
                             item +
                             R"(","enviados":["b.jpg"],"enviando":false})"
                             "\n");

    // Forgetting the only record held leaves nothing.
    {
        auto diario = abrir({x});
        diario->esquecer(x);
    }
    EXPECT_EQ(noDisco(), "");
}

TEST_F(DiarioTeste, WhatTheBackupHeldBeforeTheFirstRunIsKeptApartFromWhatALaterRunFinds) {
    const std::string item = R"({"item":")" + x.toString(QUuid::WithoutBraces).toStdString();
    {
        auto diario = abrir({});
        diario->encontrados(x, {"b.jpg", "a.jpg"});
        diario->comecarEnvio(x);
        EXPECT_EQ(noDisco(), item + R"(","anteriores":["b.jpg","a.jpg"],"enviando":true})"
                                    "\n")
            << "on the disk before the run's first file";
        diario->anotar(x, "c.jpg");
        diario->terminarEnvio(x);
    }
    {
        auto diario = abrir({x});
        const auto registro = diario->registro(x);
        EXPECT_TRUE(registro.desdeOInicio);
        EXPECT_EQ(textos(registro.anteriores), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        // At a later run, what the record lists already is not found again.
        diario->encontrados(x, {"a.jpg", "c.jpg", "d.jpg"});
        diario->comecarEnvio(x);
        diario->terminarEnvio(x);
    }
    auto diario = abrir({x});
    auto registro = diario->registro(x);
    EXPECT_TRUE(registro.desdeOInicio);
    EXPECT_EQ(textos(registro.anteriores), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(textos(registro.achados), std::vector<std::string>{"d.jpg"});
    EXPECT_EQ(textos(registro.enviados), std::vector<std::string>{"c.jpg"});

    // A record that began before the journal kept what the backup held never learns it later.
    diario->adotar(y, {"e.jpg"});
    diario->encontrados(y, {"f.jpg"});
    registro = diario->registro(y);
    EXPECT_FALSE(registro.desdeOInicio);
    EXPECT_TRUE(registro.anteriores->empty());
    EXPECT_EQ(textos(registro.achados), std::vector<std::string>{"f.jpg"});
}

TEST_F(DiarioTeste, AMissingOrUnreadableJournalLeavesTheItemsWithABackupWithoutARecord) {
    struct Caso {
        const char* nome;
        std::optional<std::string> conteudo;
        bool semRegistro;
    };
    const std::string linhaDeX = R"({"item":")" + x.toString(QUuid::WithoutBraces).toStdString() +
                                 R"(","enviados":["a.jpg"],"enviando":false})"
                                 "\n";
    const Caso casos[] = {
        {"missing", std::nullopt, true},
        {"random bytes", FeskTestes::bytesAleatorios(4096), true},
        {"a line that does not read among good ones", linhaDeX + "{\"item\":\n" + linhaDeX, true},
        {"empty", "", false},
        {"a torn last line", linhaDeX + "{\"item\":\"", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove_all(arquivo().parent_path());
        if (caso.conteudo) pasta.escrever("config/enviados.jsonl", *caso.conteudo);
        auto diario = abrir({x, y}, {y});
        const auto registro = diario->registro(y);
        EXPECT_EQ(registro.existe, caso.semRegistro);
        EXPECT_EQ(registro.incompleto, caso.semRegistro);
        EXPECT_TRUE(registro.enviados->empty());
        // A record read from a journal that does not read whole may lack lines.
        if (caso.conteudo && caso.conteudo->starts_with(linhaDeX)) {
            EXPECT_EQ(diario->registro(x).incompleto, caso.semRegistro);
        }
        EXPECT_FALSE(diario->registro(QUuid::createUuid()).existe);
    }
    // Said on the disk too: a later process does not take the cleaned file for a whole one.
    pasta.escrever("config/enviados.jsonl", FeskTestes::bytesAleatorios(4096));
    abrir({y}, {y})->esperar();
    EXPECT_TRUE(abrir({y})->registro(y).incompleto);
}

TEST_F(DiarioTeste, AWriteTheDiskRefusesIsToldOnceAndWrittenLater) {
    // The journal's place is a folder: every write fails until it goes.
    std::filesystem::create_directories(arquivo());
    std::mutex trava;
    std::vector<QUuid> contados;
    {
        DiarioDeEnviados diario([this] { return arquivo(); }, {.naoGravou = [&](const QUuid& id) {
                                    std::lock_guard guarda(trava);
                                    contados.push_back(id);
                                }});
        diario.encontrados(x, {"antes.jpg"});
        diario.comecarEnvio(x);
        diario.anotar(x, "a.jpg");
        diario.gravar();
        diario.esperar();
        diario.anotar(x, "b.jpg");
        diario.gravar();
        diario.esperar();
        {
            std::lock_guard guarda(trava);
            EXPECT_EQ(contados, std::vector<QUuid>{x}) << "told once";
        }
        EXPECT_TRUE(diario.pendente());
        // What it holds stays whole: this process's deletion needs no guess.
        const auto registro = diario.registro(x);
        EXPECT_EQ(textos(registro.enviados), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        EXPECT_FALSE(registro.incompleto);

        std::filesystem::remove(arquivo());
        diario.terminarEnvio(x);
        diario.esperar();
        EXPECT_FALSE(diario.pendente());
    }
    const auto diario = abrir({x});
    const auto registro = diario->registro(x);
    EXPECT_TRUE(registro.desdeOInicio);
    EXPECT_EQ(textos(registro.anteriores), std::vector<std::string>{"antes.jpg"});
    EXPECT_EQ(textos(registro.enviados), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(registro.incompleto);
}

TEST_F(DiarioTeste, TheNamesAnItemWentUpAsAndThePathsOfItsBackupsOtherItemsAreReadBack) {
    {
        auto diario = abrir({});
        diario->encontrados(x, {});
        diario->nomes(x, {"IMG 2.jpg", "foto.jpg"});
        diario->deOutros(x, {"d1.bin"});
        // Another item finished into y's backup with nothing y lists: y knows it all the same.
        diario->deOutros(y, {});
        diario->nomes(x, {"foto.jpg", "b.jpg"});
    }
    EXPECT_NE(noDisco().find(R"({"item":")" + y.toString(QUuid::WithoutBraces).toStdString() +
                             R"(","deOutros":[],"enviando":false})"),
              std::string::npos)
        << noDisco();
    const auto diario = abrir({x, y});
    const auto registro = diario->registro(x);
    EXPECT_TRUE(registro.desdeOInicio);
    EXPECT_EQ(textos(registro.nomes), (std::vector<std::string>{"IMG 2.jpg", "b.jpg", "foto.jpg"}));
    EXPECT_EQ(textos(registro.deOutros), std::vector<std::string>{"d1.bin"});
    EXPECT_TRUE(registro.comOutros);
    EXPECT_TRUE(diario->registro(y).comOutros);
    EXPECT_TRUE(diario->registro(y).deOutros->empty());
    EXPECT_FALSE(diario->registro(y).desdeOInicio);
}

}  // namespace
