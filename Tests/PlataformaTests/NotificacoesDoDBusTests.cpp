// Notifications through org.freedesktop.Notifications, played by python3-dbusmock on a bus of
// the test's own.
#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <fstream>

#include "BarramentoPrivado.h"
#include "FeskNotch/Plataforma/Linux/NotificacoesDoDBus.h"
#include "ProcessarEventos.h"
#include "SimulacaoDBus.h"

using namespace FeskNotch;
using FeskTestes::processarAte;

namespace {

const QString servicoDeNotificacoes = QStringLiteral("org.freedesktop.Notifications");
const QString objetoDeNotificacoes = QStringLiteral("/org/freedesktop/Notifications");

// Each entry is the argument list of one Notify call as the simulated service recorded it, so the
// tests check what crossed the bus.
std::vector<QVariantList> notificacoes(const FeskTestes::BarramentoPrivado& barramento) {
    return FeskTestes::chamadasRecebidas(barramento.conexao(), servicoDeNotificacoes,
                                         objetoDeNotificacoes, QStringLiteral("Notify"));
}

TEST(NotificacoesDoDBus, PostsPlainTextEscapingTheBodyOnlyForAServerThatReadsMarkup) {
    struct Caso {
        const char* capacidades;
        // The body expected on the wire; the text handed to `postar` is the same in both cases.
        QString corpo;
    };
    // The cases differ only in `body-markup`. With it, `&` must arrive as `&amp;` and `<b>` as
    // `&lt;b&gt;`, so the server shows the characters instead of reading them as tags; without it,
    // escaped text would reach the user with its entities visible.
    const Caso casos[] = {
        {"body body-markup actions",
         QStringLiteral("Fotos &amp; &lt;b&gt;Viagem&lt;/b&gt; &gt; 2")},
        {"body actions", QStringLiteral("Fotos & <b>Viagem</b> > 2")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.capacidades);
        // A new bus and service for each case, so the record of calls starts empty and a count of
        // one holds in both.
        FeskTestes::BarramentoPrivado barramento;
        barramento.simular("notification_daemon", servicoDeNotificacoes,
                           std::string(R"({"capabilities": ")") + caso.capacidades + "\"}");
        NotificacoesDoDBus adaptador(barramento.conexao());
        adaptador.postar("Não deu para <excluir>", "Fotos & <b>Viagem</b> > 2");
        processarAte([&] { return !notificacoes(barramento).empty(); });

        const auto chamadas = notificacoes(barramento);
        // Both size checks are asserts because the indexing below needs them to hold.
        ASSERT_EQ(chamadas.size(), 1u);
        const auto& a = chamadas[0];
        ASSERT_EQ(a.size(), 8);
        EXPECT_EQ(a[0].toString(), QStringLiteral("fesk.notch"));
        // Zero replaces no earlier notification, so a new one is shown.
        EXPECT_EQ(a[1].toUInt(), 0u);
        EXPECT_EQ(a[2].toString(), QString());
        // The title keeps its angle brackets in both cases: markup applies to the body alone.
        EXPECT_EQ(a[3].toString(), QStringLiteral("Não deu para <excluir>"));
        EXPECT_EQ(a[4].toString(), caso.corpo);
        EXPECT_TRUE(a[5].toStringList().isEmpty());
        // A map nested in a D-Bus message can arrive still wrapped in a QDBusArgument;
        // `qdbus_cast` unpacks it so that it can be compared.
        const auto dicas = qdbus_cast<QVariantMap>(a[6]);
        EXPECT_EQ(
            dicas,
            (QVariantMap{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}));
        // -1 leaves the expiry time to the server.
        EXPECT_EQ(a[7].toInt(), -1);
    }
}

TEST(NotificacoesDoDBus, PermissionMeansAnOwnerOrAServiceTheBusCanStart) {
    FeskTestes::BarramentoPrivado barramento;
    // Asks through a new adapter each time, so no answer can come from something an earlier
    // adapter remembered. The adapter and `resposta` both live until the wait ends, which the
    // callback's captured reference needs.
    auto perguntar = [&] {
        NotificacoesDoDBus adaptador(barramento.conexao());
        std::optional<bool> resposta;
        adaptador.pedirPermissao([&](bool concedida) { resposta = concedida; });
        EXPECT_FALSE(resposta) << "answered later, never inside the call";
        processarAte([&] { return resposta.has_value(); });
        return resposta.value_or(false);
    };
    EXPECT_FALSE(perguntar()) << "no owner";

    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the bus is told to read it. The program named in Exec would exit at once: the
    // positive answer has to come from the name being activatable, not from a running service.
    std::ofstream(barramento.pastaDeServicos() / "notificacoes.service")
        << "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n";
    // Makes the bus read its service files again. The call blocks, so its reply comes before the
    // next question is asked.
    const auto recarregar = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    ASSERT_EQ(barramento.conexao().call(recarregar).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(perguntar()) << "activatable";
    // Without this removal and second reload the name would stay activatable, and the last check,
    // after the owner has gone, would still be answered with true.
    std::filesystem::remove(barramento.pastaDeServicos() / "notificacoes.service");
    ASSERT_EQ(barramento.conexao().call(recarregar).type(), QDBusMessage::ReplyMessage);

    barramento.simular("notification_daemon", servicoDeNotificacoes);
    EXPECT_TRUE(perguntar()) << "owned";
    barramento.pararSimulacoes(servicoDeNotificacoes);
    EXPECT_FALSE(perguntar()) << "gone again";
}

TEST(NotificacoesDoDBus, NothingRunsOnceTheAdapterIsGone) {
    FeskTestes::BarramentoPrivado barramento;
    barramento.simular("notification_daemon", servicoDeNotificacoes);
    bool respondeu = false;
    {
        // The adapter is destroyed at the end of this block before the test processes any events,
        // with both requests still unanswered. The Notify count at the end also requires that
        // `postar` sends nothing from inside the call.
        NotificacoesDoDBus adaptador(barramento.conexao());
        adaptador.pedirPermissao([&](bool) { respondeu = true; });
        adaptador.postar("Enviado", "texto");
    }
    // A permission asked by a second adapter is answered after anything the first had pending.
    NotificacoesDoDBus outro(barramento.conexao());
    bool segunda = false;
    outro.pedirPermissao([&](bool) { segunda = true; });
    processarAte([&] { return segunda; });
    EXPECT_FALSE(respondeu);
    EXPECT_TRUE(notificacoes(barramento).empty());
}

}  // namespace
