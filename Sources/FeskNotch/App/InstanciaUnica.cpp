#include "FeskNotch/App/InstanciaUnica.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace FeskNotch {

namespace {

constexpr const char* caminhoDoObjeto = "/zuviz/fesk/notch";
constexpr const char* interface = "zuviz.fesk.notch";
// How long a later launch waits for the owner's answer.
constexpr int esperaDoDono = 10000;

}  // namespace

QString InstanciaUnica::nome(const std::filesystem::path& ajustes) {
    const std::string caminho = std::filesystem::absolute(ajustes).lexically_normal().string();
    const QByteArray resumo =
        QCryptographicHash::hash(QByteArray::fromStdString(caminho), QCryptographicHash::Sha256);
    return QStringLiteral("zuviz.fesk.notch.i") + QString::fromLatin1(resumo.toHex().left(16));
}

InstanciaUnica::InstanciaUnica(QDBusConnection conexao, QString nome, QObject* parent)
    : QObject(parent), conexao_(std::move(conexao)), nome_(std::move(nome)) {}

bool InstanciaUnica::possuir() {
    conexao_.registerObject(caminhoDoObjeto, this, QDBusConnection::ExportScriptableSlots);
    const auto resposta =
        conexao_.interface()->registerService(nome_, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (resposta.isValid() && resposta.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    conexao_.unregisterObject(caminhoDoObjeto);
    return false;
}

bool InstanciaUnica::pedirAoDono(QDBusConnection conexao, const QString& nome,
                                 const QStringList& argumentos) {
    auto chamada = QDBusMessage::createMethodCall(nome, caminhoDoObjeto, interface, "Abrir");
    chamada << argumentos;
    const QDBusMessage resposta = conexao.call(chamada, QDBus::Block, esperaDoDono);
    return resposta.type() == QDBusMessage::ReplyMessage;
}

void InstanciaUnica::Abrir(const QStringList& argumentos) {
    const auto uid = conexao_.interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("outro usuário"));
        return;
    }
    emit abrir(argumentos);
}

}  // namespace FeskNotch
