// Keeping the system awake through logind's inhibitor locks, played by python3-dbusmock on a bus
// of the test's own.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDBusConnectionInterface>

#include "BarramentoPrivado.h"
#include "FeskNotch/Plataforma/Linux/EnergiaDoLogind.h"
#include "LogindSimulado.h"
#include "ProcessarEventos.h"
#include "SimulacaoDBus.h"

using namespace FeskNotch;
using FeskTestes::processarAte;

namespace {

namespace Logind = FeskTestes::LogindSimulado;
const QString& logind = Logind::servico;

// The locks logind holds now, each as "what|who|why|mode".
std::vector<std::string> travas(const FeskTestes::BarramentoPrivado& barramento) {
    return Logind::travas(barramento.conexao());
}

const std::string atraso = "sleep|fesk.notch|Pausando os envios antes de dormir|delay";
const std::string acordado = "idle|fesk.notch|Enviando ao fesk.drive|block";

// The locks sorted, for comparisons that do not depend on the order they were taken in.
std::vector<std::string> travasOrdenadas(const FeskTestes::BarramentoPrivado& barramento) {
    auto lista = travas(barramento);
    std::sort(lista.begin(), lista.end());
    return lista;
}

std::size_t pedidos(const FeskTestes::BarramentoPrivado& barramento) {
    return FeskTestes::chamadasRecebidas(barramento.conexao(), logind, Logind::objeto,
                                         QStringLiteral("Inhibit"))
        .size();
}

class EnergiaDoLogindTeste : public testing::Test {
protected:
    FeskTestes::BarramentoPrivado barramento;
    // Before the adapter, which asks for its sleep delay as it is made.
    bool simulado = (barramento.simular("logind", logind), true);
    EnergiaDoLogind energia{barramento.conexao()};
};

TEST_F(EnergiaDoLogindTeste, KeepingAwakeBlocksIdleSleepOnlyWhileTheActivityLives) {
    processarAte([&] { return travas(barramento) == std::vector{atraso}; });
    auto atividade = energia.manterAcordado("Enviando ao fesk.drive");
    ASSERT_TRUE(atividade);
    processarAte([&] { return travas(barramento).size() == 2; });
    // Nothing blocks a sleep the user asks for: it is only delayed.
    EXPECT_EQ(travasOrdenadas(barramento), (std::vector{acordado, atraso}));
    // Held past the answer, which the blocking call above let in: only the activity's end lets
    // it go.
    FeskTestes::rodarEventosPor(200);
    EXPECT_EQ(travas(barramento).size(), 2u);

    atividade.reset();
    processarAte([&] { return travas(barramento) == std::vector{atraso}; });
}

TEST_F(EnergiaDoLogindTeste, AnActivityEndedBeforeTheAnswerLeavesNoLock) {
    energia.manterAcordado("Enviando ao fesk.drive").reset();
    processarAte([&] { return pedidos(barramento) == 2; });
    processarAte([&] { return travas(barramento) == std::vector{atraso}; });
}

TEST_F(EnergiaDoLogindTeste, ASleepWaitsForItsListenersAndTheDelayIsTakenAgainOnWaking) {
    processarAte([&] { return travas(barramento) == std::vector{atraso}; });
    std::vector<std::string> ouvidos;
    // What logind holds while the sleep's listeners run.
    std::vector<std::string> duranteOSono;
    QObject::connect(&energia, &Energia::vaiDormir, [&] {
        ouvidos.push_back("dorme");
        duranteOSono = travas(barramento);
    });
    QObject::connect(&energia, &Energia::acordou, [&] { ouvidos.push_back("acorda"); });
    const auto emitir = [&](bool dormir) {
        ASSERT_TRUE(Logind::prepararParaDormir(barramento.conexao(), dormir));
    };
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        emitir(true);
        processarAte([&] { return ouvidos.size() == 2u * vez - 1; });
        EXPECT_EQ(duranteOSono, std::vector{atraso});
        processarAte([&] { return travas(barramento).empty(); });
        emitir(false);
        processarAte([&] { return ouvidos.size() == 2u * vez; });
        processarAte([&] { return travas(barramento) == std::vector{atraso}; });
    }
    EXPECT_EQ(ouvidos, (std::vector<std::string>{"dorme", "acorda", "dorme", "acorda"}));

    // The same signal from another sender is not logind's.
    auto intruso = QDBusConnection::connectToBus(QString::fromStdString(barramento.endereco()),
                                                 QStringLiteral("intruso"));
    auto sinal = QDBusMessage::createSignal(Logind::objeto, Logind::interface,
                                            QStringLiteral("PrepareForSleep"));
    sinal << true;
    ASSERT_TRUE(intruso.send(sinal));
    intruso.interface()->isServiceRegistered(logind);
    emitir(false);
    processarAte([&] { return ouvidos.size() == 5; });
    FeskTestes::rodarEventosPor(100);
    EXPECT_EQ(ouvidos.back(), "acorda");
    EXPECT_EQ(travas(barramento), std::vector{atraso}) << "a wake while awake takes nothing more";
    QDBusConnection::disconnectFromBus(QStringLiteral("intruso"));
}

TEST(EnergiaDoLogind, WithoutLogindTheUploadsGoOn) {
    FeskTestes::BarramentoPrivado barramento;
    EnergiaDoLogind energia(barramento.conexao());
    auto atividade = energia.manterAcordado("Enviando ao fesk.drive");
    EXPECT_TRUE(atividade);
    barramento.simular("logind", logind);
    EXPECT_TRUE(travas(barramento).empty());
    atividade.reset();
}

}  // namespace
