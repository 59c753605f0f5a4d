// The network path from NetworkManager's properties, played by python3-dbusmock on a bus of the
// test's own.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <utility>
#include <vector>

#include "BarramentoPrivado.h"
#include "FeskNotch/Plataforma/Linux/RedeDoNetworkManager.h"
#include "ProcessarEventos.h"

using namespace FeskNotch;
using FeskTestes::processarAte;

namespace {

// Serves both as the bus name and as the interface that holds State and Metered.
const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString objetoDaRede = QStringLiteral("/org/freedesktop/NetworkManager");

using Anuncio = std::pair<bool, bool>;  // (cara, online)

TEST(RedeDoNetworkManager, StateAndMeteredValues) {
    // Only an unsigned value can mean offline: 20u does, while the signed 20, the text "20" and an
    // invalid variant all fall back to online. Among the unsigned values here, 10, 20 and 40 are
    // offline, and 0, like 50 and 70, counts as online.
    const std::vector<std::pair<QVariant, bool>> estados = {
        {QVariant(0u), true},   {QVariant(10u), false},
        {QVariant(20u), false}, {QVariant(40u), false},
        {QVariant(50u), true},  {QVariant(70u), true},
        {QVariant(20), true},   {QVariant(QStringLiteral("20")), true},
        {QVariant(), true},
    };
    for (const auto& [valor, online] : estados)
        EXPECT_EQ(RedeDoNetworkManager::online(valor), online) << valor.toString().toStdString();
    // Only unsigned 1 and 3 mean costly; a signed 1 or a `true` is of the wrong type and gives the
    // cheap default.
    const std::vector<std::pair<QVariant, bool>> medidas = {
        {QVariant(0u), false}, {QVariant(1u), true}, {QVariant(2u), false},   {QVariant(3u), true},
        {QVariant(4u), false}, {QVariant(1), false}, {QVariant(true), false},
    };
    for (const auto& [valor, cara] : medidas)
        EXPECT_EQ(RedeDoNetworkManager::cara(valor), cara) << valor.toString().toStdString();
}

class RedeDoNetworkManagerTeste : public testing::Test {
protected:
    // Connected before any test calls `iniciar`, so the first announcement is recorded too.
    RedeDoNetworkManagerTeste() {
        QObject::connect(&rede, &Rede::mudou,
                         [this](bool cara, bool online) { anuncios.emplace_back(cara, online); });
    }

    // Calls a method of the mock's manager object, failing the test on an error.
    void chamar(const QString& interface, const QString& metodo, const QVariantList& argumentos) {
        auto chamada = QDBusMessage::createMethodCall(nm, objetoDaRede, interface, metodo);
        chamada.setArguments(argumentos);
        const auto resposta = barramento.conexao().call(chamada);
        // The assert returns from this helper only; the calling test is marked as failed but
        // carries on.
        ASSERT_EQ(resposta.type(), QDBusMessage::ReplyMessage)
            << resposta.errorMessage().toStdString();
    }
    // Set expects its value as a D-Bus variant, hence the QDBusVariant wrapper; a bare 20u would
    // be sent as a plain unsigned integer and not match the method's signature.
    void definir(const QString& nome, const QVariant& valor) {
        chamar(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
               {nm, nome, QVariant::fromValue(QDBusVariant(valor))});
    }

    // Waits for the `n`-th announcement and gives it.
    Anuncio anuncio(std::size_t n) {
        // Counts from 1 over the whole history: `anuncio(2)` waits for two entries and gives index
        // 1, even if more have come since. If the wait ends short, `at` throws instead of reading
        // past the end.
        processarAte([&] { return anuncios.size() >= n; });
        return anuncios.at(n - 1);
    }

    // Declared before `rede`, which is built from its connection and must be destroyed first.
    FeskTestes::BarramentoPrivado barramento;
    RedeDoNetworkManager rede{barramento.conexao()};
    std::vector<Anuncio> anuncios;
};

TEST_F(RedeDoNetworkManagerTeste, FollowsTheStateAndAnAddedMeteredProperty) {
    barramento.simular("networkmanager", nm);
    // The template lacks Metered; adding it announces nothing.
    chamar(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddProperty"),
           {nm, QStringLiteral("Metered"), QVariant::fromValue(QDBusVariant(1u))});
    // Set before the start, so the first announcement can only be right if the current values are
    // read: Metered 1 gives costly, State 20 gives offline.
    definir(QStringLiteral("State"), 20u);
    rede.iniciar();
    EXPECT_EQ(anuncio(1), Anuncio(true, false)) << "the current values right after the start";

    // From here to State 70 each change flips just one half of the pair, which shows that the
    // other property's value is kept.
    definir(QStringLiteral("Metered"), 2u);
    EXPECT_EQ(anuncio(2), Anuncio(false, false));
    definir(QStringLiteral("Metered"), 3u);
    EXPECT_EQ(anuncio(3), Anuncio(true, false));
    definir(QStringLiteral("State"), 70u);
    EXPECT_EQ(anuncio(4), Anuncio(true, true));
    definir(QStringLiteral("Metered"), 4u);
    EXPECT_EQ(anuncio(5), Anuncio(false, true));
    // The pair stays (false, true), yet a sixth announcement is expected: a property change is
    // announced even when the result is the same.
    definir(QStringLiteral("State"), QStringLiteral("desligado"));
    EXPECT_EQ(anuncio(6), Anuncio(false, true)) << "a value of the wrong type: the default";
    // Goes offline first, so that the return to online when the service leaves is a visible
    // change.
    definir(QStringLiteral("State"), 40u);
    EXPECT_EQ(anuncio(7), Anuncio(false, false));

    // The service leaves the bus: online and cheap; it comes back: read again.
    barramento.pararSimulacoes(nm);
    EXPECT_EQ(anuncio(8), Anuncio(false, true));
    barramento.simular("networkmanager", nm);
    // Equal to the eighth pair, but a separate announcement, made after the service returned. The
    // new simulation starts from the template, without the Metered added earlier.
    EXPECT_EQ(anuncio(9), Anuncio(false, true));
    // Changes made by the new owner must still be followed, not just its first values.
    definir(QStringLiteral("State"), 10u);
    EXPECT_EQ(anuncio(10), Anuncio(false, false));
}

TEST_F(RedeDoNetworkManagerTeste, WithoutTheServiceTheNetworkIsUpAndCheap) {
    rede.iniciar();
    EXPECT_EQ(anuncio(1), Anuncio(false, true));
    // Leaves time for a late second announcement, which the count would catch.
    FeskTestes::rodarEventosPor(100);
    EXPECT_EQ(anuncios.size(), 1u);
}

TEST_F(RedeDoNetworkManagerTeste, ASignalFromAnotherSenderIsIgnored) {
    barramento.simular("networkmanager", nm);
    rede.iniciar();
    EXPECT_EQ(anuncio(1), Anuncio(false, true));

    // A second connection has its own unique name on the bus; "intruso" is only Qt's local label
    // for it.
    auto intruso = QDBusConnection::connectToBus(QString::fromStdString(barramento.endereco()),
                                                 QStringLiteral("intruso"));
    // Path, interface and member match the genuine signal, so the sender is all that tells them
    // apart.
    auto sinal =
        QDBusMessage::createSignal(objetoDaRede, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    sinal << nm << QVariantMap{{QStringLiteral("State"), 20u}} << QStringList();
    ASSERT_TRUE(intruso.send(sinal));
    // A blocking call behind it: the bus has routed the forgery before it answers.
    intruso.interface()->isServiceRegistered(nm);
    // The owner's own change comes after the forged one: once it is here, the forgery was seen.
    definir(QStringLiteral("State"), 60u);
    // State 60 gives online. Had the forged State 20 been accepted, the second announcement would
    // be (false, false).
    EXPECT_EQ(anuncio(2), Anuncio(false, true));
    FeskTestes::rodarEventosPor(100);
    EXPECT_EQ(anuncios.size(), 2u);
    QDBusConnection::disconnectFromBus(QStringLiteral("intruso"));
}

}  // namespace
