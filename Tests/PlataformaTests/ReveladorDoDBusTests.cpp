// Revealing through org.freedesktop.FileManager1, played by python3-dbusmock on a bus of the
// test's own, and the fallback when no file manager answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "BarramentoPrivado.h"
#include "FeskNotch/Plataforma/Linux/ReveladorDoDBus.h"
#include "ProcessarEventos.h"
#include "SimulacaoDBus.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
namespace fs = std::filesystem;

namespace {

const QString servicoDoGerenciador = QStringLiteral("org.freedesktop.FileManager1");
const QString objetoDoGerenciador = QStringLiteral("/org/freedesktop/FileManager1");

// The callback given to the revealer only records the folder in `abertas`, so a test can tell
// whether the file manager was asked or the fallback ran. `abertas` is declared before `revelador`
// and so outlives it.
class Revelador : public testing::Test {
protected:
    void simular(const std::string& parametros) {
        barramento.simular(FESK_GERENCIADOR_DE_ARQUIVOS_SIMULADO, servicoDoGerenciador, parametros);
    }
    std::vector<QVariantList> chamadas() const {
        return FeskTestes::chamadasRecebidas(barramento.conexao(), servicoDoGerenciador,
                                             objetoDoGerenciador, QStringLiteral("ShowItems"));
    }

    FeskTestes::BarramentoPrivado barramento;
    std::vector<fs::path> abertas;
    ReveladorDoDBus revelador{barramento.conexao(),
                              [this](const fs::path& pasta) { abertas.push_back(pasta); }};
};

TEST_F(Revelador, AsksTheFileManagerToShowTheItemByItsEncodedAddress) {
    simular("{}");
    revelador.revelar("/tmp/Restaurados/Praia 2 #%");
    processarAte([&] { return !chamadas().empty(); });
    const auto recebidas = chamadas();
    ASSERT_EQ(recebidas.size(), 1u);
    // Space, `#` and `%` become %20, %23 and %25; left bare, `#` would begin a fragment and `%` an
    // escape.
    EXPECT_EQ(recebidas[0][0].toStringList(),
              QStringList{QStringLiteral("file:///tmp/Restaurados/Praia%202%20%23%25")});
    EXPECT_EQ(recebidas[0][1].toString(), QString());
    // A fallback that ran late, despite the successful call, would show up here.
    FeskTestes::rodarEventosPor(100);
    EXPECT_TRUE(abertas.empty());
}

TEST_F(Revelador, OpensTheHoldingFolderWhenNoFileManagerAnswers) {
    // The empty entry starts no service, so the name has no owner; the other starts one with
    // `falhar` set. The empty one must come first, because both share the fixture's bus.
    for (const char* parametros : {"", R"({"falhar": true})"}) {
        SCOPED_TRACE(parametros);
        // A folder left from the first pass would end the second wait at once.
        abertas.clear();
        if (*parametros) simular(parametros);
        revelador.revelar("/tmp/Restaurados/Praia");
        processarAte([&] { return !abertas.empty(); });
        // The parent folder is opened, not the item, and only once.
        EXPECT_EQ(abertas, std::vector<fs::path>{"/tmp/Restaurados"});
    }
}

}  // namespace
