#include "FeskNotch/Plataforma/Linux/NotificacoesDoDBus.h"

#include <QVariantMap>

#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"

namespace FeskNotch {

namespace {

const QString servico = QStringLiteral("org.freedesktop.Notifications");
const QString caminho = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage chamadaDoBarramento(const QString& metodo) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), metodo);
}

}  // namespace

NotificacoesDoDBus::NotificacoesDoDBus(QDBusConnection conexao) : conexao_(std::move(conexao)) {}

QString NotificacoesDoDBus::corpo(const std::string& texto, bool marcacao) {
    const QString simples = QString::fromStdString(texto);
    if (!marcacao) return simples;
    QString escapado;
    for (const QChar letra : simples) {
        if (letra == u'&') {
            escapado += QStringLiteral("&amp;");
        } else if (letra == u'<') {
            escapado += QStringLiteral("&lt;");
        } else if (letra == u'>') {
            escapado += QStringLiteral("&gt;");
        } else {
            escapado += letra;
        }
    }
    return escapado;
}

void NotificacoesDoDBus::postar(const std::string& titulo, const std::string& texto) {
    const auto capacidades = QDBusMessage::createMethodCall(servico, caminho, servico,
                                                            QStringLiteral("GetCapabilities"));
    chamarDBus(
        conexao_, capacidades, &chamadas_, [this, titulo, texto](const QDBusMessage& resposta) {
            if (resposta.type() != QDBusMessage::ReplyMessage || resposta.arguments().isEmpty())
                return;
            const bool marcacao =
                resposta.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
            auto notificacao =
                QDBusMessage::createMethodCall(servico, caminho, servico, QStringLiteral("Notify"));
            notificacao << QStringLiteral("fesk.notch") << 0u << QString()
                        << QString::fromStdString(titulo) << corpo(texto, marcacao) << QStringList()
                        << QVariantMap{{QStringLiteral("sound-name"),
                                        QStringLiteral("message-new-instant")}}
                        << -1;
            conexao_.send(notificacao);
        });
}

void NotificacoesDoDBus::pedirPermissao(std::function<void(bool concedida)> resposta) {
    auto dono = chamadaDoBarramento(QStringLiteral("NameHasOwner"));
    dono << servico;
    chamarDBus(conexao_, dono, &chamadas_, [this, resposta](const QDBusMessage& temDono) {
        if (temDono.type() == QDBusMessage::ReplyMessage && !temDono.arguments().isEmpty() &&
            temDono.arguments().front().toBool()) {
            resposta(true);
            return;
        }
        chamarDBus(conexao_, chamadaDoBarramento(QStringLiteral("ListActivatableNames")),
                   &chamadas_, [resposta](const QDBusMessage& ativaveis) {
                       resposta(ativaveis.type() == QDBusMessage::ReplyMessage &&
                                !ativaveis.arguments().isEmpty() &&
                                ativaveis.arguments().front().toStringList().contains(servico));
                   });
    });
}

}  // namespace FeskNotch
