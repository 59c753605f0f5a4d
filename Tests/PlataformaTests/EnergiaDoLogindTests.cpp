// Keeping the system awake through logind's inhibitor locks, played by python3-dbusmock on a bus
// of the test's own.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>

#include "BarramentoPrivado.h"
#include "FeskNotch/Plataforma/Linux/EnergiaDoLogind.h"
#include "ProcessarEventos.h"
#include "SimulacaoDBus.h"

using namespace FeskNotch;
using FeskTestes::processarAte;

namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString objetoDoLogind = QStringLiteral("/org/freedesktop/login1");

// The locks logind holds now, each as "what|who|why|mode".
std::vector<std::string> travas(const FeskTestes::BarramentoPrivado& barramento) {
    const auto resposta = barramento.conexao().call(QDBusMessage::createMethodCall(
        logind, objetoDoLogind, QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors")));
    std::vector<std::string> lista;
    if (resposta.type() != QDBusMessage::ReplyMessage) return lista;
    const auto argumento = resposta.arguments().front().value<QDBusArgument>();
    argumento.beginArray();
    while (!argumento.atEnd()) {
        QString oQue, quem, porque, modo;
        uint usuario = 0, processo = 0;
        argumento.beginStructure();
        argumento >> oQue >> quem >> porque >> modo >> usuario >> processo;
        argumento.endStructure();
        lista.push_back((oQue + "|" + quem + "|" + porque + "|" + modo).toStdString());
    }
    argumento.endArray();
    return lista;
}

std::size_t pedidos(const FeskTestes::BarramentoPrivado& barramento) {
    return FeskTestes::chamadasRecebidas(barramento.conexao(), logind, objetoDoLogind,
                                         QStringLiteral("Inhibit"))
        .size();
}

class EnergiaDoLogindTeste : public testing::Test {
protected:
    EnergiaDoLogindTeste() { barramento.simular("logind", logind); }

    FeskTestes::BarramentoPrivado barramento;
    EnergiaDoLogind energia{barramento.conexao()};
};

TEST_F(EnergiaDoLogindTeste, TheLockIsHeldWhileTheActivityLives) {
    auto atividade = energia.manterAcordado("Enviando ao fesk.drive");
    ASSERT_TRUE(atividade);
    processarAte([&] { return !travas(barramento).empty(); });
    EXPECT_EQ(travas(barramento),
              std::vector<std::string>{"sleep:idle|fesk.notch|Enviando ao fesk.drive|block"});
    // Held past the answer, which the blocking call above let in: only the activity's end lets
    // it go.
    FeskTestes::rodarEventosPor(200);
    EXPECT_EQ(travas(barramento).size(), 1u);

    atividade.reset();
    processarAte([&] { return travas(barramento).empty(); });
}

TEST_F(EnergiaDoLogindTeste, AnActivityEndedBeforeTheAnswerLeavesNoLock) {
    energia.manterAcordado("Enviando ao fesk.drive").reset();
    processarAte([&] { return pedidos(barramento) == 1; });
    processarAte([&] { return travas(barramento).empty(); });
}

TEST_F(EnergiaDoLogindTeste, PrepareForSleepTellsOfSleepAndWake) {
    std::vector<std::string> ouvidos;
    QObject::connect(&energia, &Energia::vaiDormir, [&] { ouvidos.push_back("dorme"); });
    QObject::connect(&energia, &Energia::acordou, [&] { ouvidos.push_back("acorda"); });
    const auto emitir = [&](bool dormir) {
        auto chamada = QDBusMessage::createMethodCall(logind, objetoDoLogind,
                                                      QStringLiteral("org.freedesktop.DBus.Mock"),
                                                      QStringLiteral("EmitSignal"));
        chamada << QStringLiteral("org.freedesktop.login1.Manager")
                << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
                << QVariant(QVariantList{QVariant::fromValue(QDBusVariant(dormir))});
        ASSERT_EQ(barramento.conexao().call(chamada).type(), QDBusMessage::ReplyMessage);
    };
    emitir(true);
    processarAte([&] { return ouvidos.size() == 1; });
    emitir(false);
    processarAte([&] { return ouvidos.size() == 2; });
    EXPECT_EQ(ouvidos, (std::vector<std::string>{"dorme", "acorda"}));

    // The same signal from another sender is not logind's.
    auto intruso = QDBusConnection::connectToBus(QString::fromStdString(barramento.endereco()),
                                                 QStringLiteral("intruso"));
    auto sinal =
        QDBusMessage::createSignal(objetoDoLogind, QStringLiteral("org.freedesktop.login1.Manager"),
                                   QStringLiteral("PrepareForSleep"));
    sinal << true;
    ASSERT_TRUE(intruso.send(sinal));
    intruso.interface()->isServiceRegistered(logind);
    emitir(false);
    processarAte([&] { return ouvidos.size() == 3; });
    FeskTestes::rodarEventosPor(100);
    EXPECT_EQ(ouvidos, (std::vector<std::string>{"dorme", "acorda", "acorda"}));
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
