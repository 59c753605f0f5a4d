// The progress clock: copies of the running upload's progress, the speed and the time left.
#include <gtest/gtest.h>

#include "ModeloDeTeste.h"

using namespace FeskNotch;
using FeskTestes::rodarEventos;

namespace {

using Estado = ItemFila::Estado;

class RelogioTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    // Starts the upload of one folder of `total` bytes, with a fresh progress record.
    void comecar(std::int64_t total) {
        auto item = pasta("A");
        item.total = total;
        id = item.id;
        modelo.itens({item});
        modelo.proximo();
        rodarEventos();
        ASSERT_EQ(modelo.envios.size(), 1u);
        andamento = std::make_shared<FeskCore::Andamento>();
        modelo.andamentoAtual(andamento);
    }

    // `bytes` more sent over the network by the engine.
    void mover(std::int64_t bytes) {
        enviados += bytes;
        andamento->transferindo("k", "f", enviados, bytes);
    }

    void tique() { falso.agenda.avancar(0.5); }

    QUuid id;
    std::shared_ptr<FeskCore::Andamento> andamento;
    std::int64_t enviados = 0;
};

TEST_F(RelogioTeste, TheSpeedAppearsAtTheThirdTickAndGivesTheTimeLeft) {
    comecar(100000);
    EXPECT_EQ(falso.agenda.pendentes(), std::vector<double>{0.5});
    const std::vector<std::pair<double, std::optional<double>>> porTique = {
        {0, std::nullopt}, {0, std::nullopt}, {2048, (100000.0 - 3 * 1024) / 2048}};
    for (const auto& [velocidade, faltam] : porTique) {
        mover(1024);
        tique();
        EXPECT_DOUBLE_EQ(modelo.velocidade(), velocidade);
        EXPECT_EQ(modelo.faltam(), faltam);
    }
    EXPECT_EQ(modelo.itens()[0].feito, 3 * 1024);
}

TEST_F(RelogioTeste, NoEstimateAtOrBelowOneKilobytePerSecond) {
    comecar(100000);
    for (int n = 0; n < 3; ++n) {
        mover(500);
        tique();
    }
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 1000);
    EXPECT_EQ(modelo.faltam(), std::nullopt);
}

TEST_F(RelogioTeste, TwoKilobytesPerSecondWithFourLeftIsTwoSeconds) {
    comecar(4096 + 2048);
    mover(0);
    tique();
    tique();
    mover(2048);
    tique();
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 2048);
    ASSERT_TRUE(modelo.faltam());
    EXPECT_DOUBLE_EQ(*modelo.faltam(), 2);
}

TEST_F(RelogioTeste, TheRowCopiesProgressButNeverMoreThanItsTotal) {
    comecar(1000);
    for (const char* nome : {"1", "2", "3", "4"})
        andamento->comecarArquivo(nome, nome, 10);
    andamento->terminarArquivo("1", true);
    mover(1500);
    tique();
    const auto& item = modelo.itens()[0];
    EXPECT_EQ(item.feito, 1000) << "bytes sent again count in the engine only";
    EXPECT_EQ(item.arquivosProntos, 1);
    ASSERT_EQ(item.arquivos.size(), 3u);
    EXPECT_EQ(item.arquivos[0].nome, "3") << "the last three: two in flight and the last done";
    EXPECT_EQ(item.arquivos[1].nome, "4");
    EXPECT_EQ(item.arquivos[2].nome, "1");
}

TEST_F(RelogioTeste, ANewProgressRecordContinuesTheSeriesSoTheSpeedIsNeverNegative) {
    comecar(1000000);
    for (int n = 0; n < 3; ++n) {
        mover(10000);
        tique();
    }
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 20000);
    // The next item's record starts from zero.
    andamento = std::make_shared<FeskCore::Andamento>();
    modelo.andamentoAtual(andamento);
    enviados = 0;
    mover(100);
    tique();
    tique();
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 20000) << "one sample after the restart: no new speed";
    mover(2000);
    tique();
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 2000);
}

TEST_F(RelogioTeste, APausedQueueKeepsTheClockAndTheSpeedFallsToZero) {
    comecar(100000);
    for (int n = 0; n < 3; ++n) {
        mover(4096);
        tique();
    }
    ASSERT_GT(modelo.velocidade(), 0);
    modelo.pausarOuContinuar(id);
    modelo.terminouEnvio();
    for (int n = 0; n < 3; ++n)
        tique();
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 0) << "no bytes over the last second";
    EXPECT_EQ(modelo.faltam(), std::nullopt);
    EXPECT_EQ(falso.agenda.pendentes(), std::vector<double>{0.5});
}

TEST_F(RelogioTeste, StopsAtTheFirstTickWithNothingLeftAndStartsAfreshLater) {
    comecar(100000);
    modelo.espiando(true);
    for (int n = 0; n < 3; ++n) {
        mover(4096);
        tique();
    }
    ASSERT_TRUE(modelo.faltam());
    modelo.cancelar(id);
    modelo.terminouEnvio();
    tique();
    EXPECT_DOUBLE_EQ(modelo.velocidade(), 0);
    EXPECT_EQ(modelo.faltam(), std::nullopt);
    EXPECT_FALSE(modelo.espiando());
    EXPECT_TRUE(falso.agenda.pendentes().empty());

    modelo.proximo();
    EXPECT_EQ(falso.agenda.pendentes(), std::vector<double>{0.5}) << "every call starts it";
    modelo.proximo();
    EXPECT_EQ(falso.agenda.pendentes().size(), 1u) << "only once";
    tique();
    EXPECT_TRUE(falso.agenda.pendentes().empty()) << "an empty queue stops it at once";
}

}  // namespace
