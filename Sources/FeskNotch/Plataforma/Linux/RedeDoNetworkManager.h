#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "FeskNotch/Plataforma/Rede.h"

namespace FeskNotch {

// The network path as NetworkManager (org.freedesktop.NetworkManager on the system bus) tells
// it: its `State` and `Metered` properties, followed through their changes and the service's
// presence. Without the service the path counts as online and not expensive.
class RedeDoNetworkManager final : public Rede {
    Q_OBJECT

public:
    explicit RedeDoNetworkManager(QDBusConnection conexao, QObject* parent = nullptr);

    // Reads the properties without waiting; their values (or the defaults, when the service
    // does not answer) are announced on the calling thread when the answer comes.
    void iniciar() override;

    // Online for an unknown state (0) and from "connected locally" (50) on; a value that is not
    // an unsigned integer counts as online.
    static bool online(const QVariant& estado);
    // Expensive for "yes" (1) and "guessed yes" (3).
    static bool cara(const QVariant& medida);

private slots:
    void propriedadesMudaram(const QString& interface, const QVariantMap& mudadas,
                             const QStringList& invalidadas);

private:
    void lerTudo();
    void ler(const QVariantMap& propriedades);
    void semServico();

    QDBusConnection conexao_;
    QDBusServiceWatcher dono_;
    bool online_ = true;
    bool cara_ = false;
    // Parent of the calls under way: none answers once the adapter is gone.
    QObject chamadas_;
};

}  // namespace FeskNotch
