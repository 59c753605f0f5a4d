#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariantList>
#include <string>
#include <vector>

namespace FeskTestes {

// logind as python3-dbusmock's template plays it on a bus of the test's own.
namespace LogindSimulado {

inline const QString servico = QStringLiteral("org.freedesktop.login1");
inline const QString objeto = QStringLiteral("/org/freedesktop/login1");
inline const QString interface = QStringLiteral("org.freedesktop.login1.Manager");

// The inhibitor locks logind holds now, each as "what|who|why|mode", in its own order.
inline std::vector<std::string> travas(const QDBusConnection& conexao) {
    const auto resposta = conexao.call(QDBusMessage::createMethodCall(
        servico, objeto, interface, QStringLiteral("ListInhibitors")));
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

// Has logind announce a sleep (true) or a wake (false); whether the mock took the call.
inline bool prepararParaDormir(const QDBusConnection& conexao, bool dormir) {
    auto chamada = QDBusMessage::createMethodCall(
        servico, objeto, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    chamada << interface << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
            << QVariant(QVariantList{QVariant::fromValue(QDBusVariant(dormir))});
    return conexao.call(chamada).type() == QDBusMessage::ReplyMessage;
}

}  // namespace LogindSimulado
}  // namespace FeskTestes
