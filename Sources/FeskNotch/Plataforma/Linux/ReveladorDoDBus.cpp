#include "FeskNotch/Plataforma/Linux/ReveladorDoDBus.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"

namespace FeskNotch {

ReveladorDoDBus::ReveladorDoDBus(QDBusConnection conexao, Abrir abrirPasta)
    : conexao_(std::move(conexao)), abrirPasta_(std::move(abrirPasta)) {}

void ReveladorDoDBus::abrirComXdgOpen(const std::filesystem::path& pasta) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(pasta.string())});
}

void ReveladorDoDBus::revelar(const std::filesystem::path& caminho) {
    const QString uri = QString::fromLatin1(
        QUrl::fromLocalFile(QString::fromStdString(caminho.string())).toEncoded());
    auto chamada = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("/org/freedesktop/FileManager1"),
                                                  QStringLiteral("org.freedesktop.FileManager1"),
                                                  QStringLiteral("ShowItems"));
    chamada << QStringList{uri} << QString();
    chamarDBus(conexao_, chamada, &chamadas_, [this, caminho](const QDBusMessage& resposta) {
        if (resposta.type() == QDBusMessage::ReplyMessage) return;
        abrirPasta_(caminho.parent_path());
    });
}

}  // namespace FeskNotch
