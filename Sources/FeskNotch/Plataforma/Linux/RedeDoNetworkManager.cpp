#include "FeskNotch/Plataforma/Linux/RedeDoNetworkManager.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMetaType>
#include <optional>

#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"

namespace FeskNotch {

namespace {

const QString servicoDeRede = QStringLiteral("org.freedesktop.NetworkManager");
const QString objetoDeRede = QStringLiteral("/org/freedesktop/NetworkManager");
const QString propriedades = QStringLiteral("org.freedesktop.DBus.Properties");
const QString estado = QStringLiteral("State");
const QString medida = QStringLiteral("Metered");

std::optional<uint> natural(const QVariant& valor) {
    if (valor.metaType().id() != QMetaType::UInt) return std::nullopt;
    return valor.toUInt();
}

}  // namespace

RedeDoNetworkManager::RedeDoNetworkManager(QDBusConnection conexao, QObject* parent)
    : Rede(parent), conexao_(std::move(conexao)) {}

bool RedeDoNetworkManager::online(const QVariant& valor) {
    const auto numero = natural(valor);
    return !numero || *numero == 0 || *numero >= 50;
}

bool RedeDoNetworkManager::cara(const QVariant& valor) {
    const auto numero = natural(valor);
    return numero && (*numero == 1 || *numero == 3);
}

void RedeDoNetworkManager::iniciar() {
    // Qt delivers a signal subscribed by service name only from that name's current owner.
    conexao_.connect(servicoDeRede, objetoDeRede, propriedades, QStringLiteral("PropertiesChanged"),
                     this, SLOT(propriedadesMudaram(QString, QVariantMap, QStringList)));
    dono_.setConnection(conexao_);
    dono_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    dono_.addWatchedService(servicoDeRede);
    connect(&dono_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& novo) {
                if (novo.isEmpty()) {
                    semServico();
                } else {
                    lerTudo();
                }
            });
    lerTudo();
}

void RedeDoNetworkManager::lerTudo() {
    auto chamada = QDBusMessage::createMethodCall(servicoDeRede, objetoDeRede, propriedades,
                                                  QStringLiteral("GetAll"));
    chamada << servicoDeRede;
    chamarDBus(conexao_, chamada, &chamadas_, [this](const QDBusMessage& resposta) {
        if (resposta.type() != QDBusMessage::ReplyMessage || resposta.arguments().isEmpty() ||
            !resposta.arguments().front().canConvert<QDBusArgument>()) {
            semServico();
            return;
        }
        online_ = true;
        cara_ = false;
        ler(qdbus_cast<QVariantMap>(resposta.arguments().front()));
        emit mudou(cara_, online_);
    });
}

void RedeDoNetworkManager::ler(const QVariantMap& valores) {
    if (const auto valor = valores.find(estado); valor != valores.end()) online_ = online(*valor);
    if (const auto valor = valores.find(medida); valor != valores.end()) cara_ = cara(*valor);
}

void RedeDoNetworkManager::semServico() {
    online_ = true;
    cara_ = false;
    emit mudou(cara_, online_);
}

void RedeDoNetworkManager::propriedadesMudaram(const QString& interface, const QVariantMap& mudadas,
                                               const QStringList& invalidadas) {
    if (interface != servicoDeRede) return;
    if (invalidadas.contains(estado) || invalidadas.contains(medida)) {
        lerTudo();
        return;
    }
    if (!mudadas.contains(estado) && !mudadas.contains(medida)) return;
    ler(mudadas);
    emit mudou(cara_, online_);
}

}  // namespace FeskNotch
