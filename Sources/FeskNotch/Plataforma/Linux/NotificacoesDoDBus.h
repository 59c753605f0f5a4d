#pragma once

#include <QDBusConnection>
#include <QObject>

#include "FeskNotch/Plataforma/Notificacoes.h"

namespace FeskNotch {

// The desktop's notification service, org.freedesktop.Notifications on the session bus.
class NotificacoesDoDBus final : public Notificacoes {
public:
    explicit NotificacoesDoDBus(QDBusConnection conexao);

    // Asks the server for its capabilities, then posts; texts are shown as plain text.
    void postar(const std::string& titulo, const std::string& texto) override;
    // Granted when the service has an owner or can be started by the bus.
    void pedirPermissao(std::function<void(bool concedida)> resposta) override;

    // The body as sent to a server that reads markup in it (or not).
    static QString corpo(const std::string& texto, bool marcacao);

private:
    QDBusConnection conexao_;
    // Parent of the calls under way: none answers once the adapter is gone.
    QObject chamadas_;
};

}  // namespace FeskNotch
