// The journal of what each queue item sent, as a later process reads it back.
#include "FeskNotch/Modelo/DiarioDeEnviados.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PastaTemporaria.h"

using FeskNotch::DiarioDeEnviados;

namespace {

class DiarioTeste : public testing::Test {
protected:
    std::filesystem::path arquivo() const { return pasta / "config" / "enviados.jsonl"; }

    // A new process's journal over the same file, holding the records of `ids`.
    std::unique_ptr<DiarioDeEnviados> abrir(const std::set<QUuid>& ids) {
        auto diario = std::make_unique<DiarioDeEnviados>([this] { return arquivo(); });
        diario->carregar(ids);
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
        EXPECT_EQ(diario->registro(x).caminhos, std::vector<std::string>{"a.jpg"});
        EXPECT_TRUE(diario->registro(x).incompleto);
        EXPECT_FALSE(diario->desconhecido(x)) << "a.jpg is known";
        EXPECT_EQ(diario->registro(y).caminhos, std::vector<std::string>{"c.jpg"});
        EXPECT_FALSE(diario->registro(y).incompleto) << "its run was closed";
        // A later run that ends well does not bring back what the cut one lost.
        diario->comecarEnvio(x);
        diario->anotar(x, "b.jpg");
        diario->terminarEnvio(x);
    }
    const auto diario = abrir({x});
    EXPECT_EQ(diario->registro(x).caminhos, (std::vector<std::string>{"a.jpg", "b.jpg"}));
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
        auto diario = abrir({x});
        EXPECT_EQ(diario->registro(x).caminhos, std::vector<std::string>{"a.jpg"});
        EXPECT_TRUE(diario->registro(y).caminhos.empty());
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

}  // namespace
