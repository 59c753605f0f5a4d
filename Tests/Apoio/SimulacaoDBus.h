#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <vector>

namespace FeskTestes {

// The arguments of every call of `metodo` that a python3-dbusmock object received, in order.
inline std::vector<QVariantList> chamadasRecebidas(const QDBusConnection& conexao,
                                                   const QString& servico, const QString& objeto,
                                                   const QString& metodo) {
    auto pedido =
        QDBusMessage::createMethodCall(servico, objeto, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("GetMethodCalls"));
    pedido << metodo;
    const auto resposta = conexao.call(pedido);
    std::vector<QVariantList> chamadas;
    if (resposta.type() != QDBusMessage::ReplyMessage) return chamadas;
    const auto lista = resposta.arguments().front().value<QDBusArgument>();
    lista.beginArray();
    while (!lista.atEnd()) {
        quint64 quando = 0;
        QVariantList argumentos;
        lista.beginStructure();
        lista >> quando >> argumentos;
        lista.endStructure();
        chamadas.push_back(argumentos);
    }
    lista.endArray();
    return chamadas;
}

}  // namespace FeskTestes
