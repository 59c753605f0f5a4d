#include "FeskNotch/Plataforma/Linux/ChamadaDBus.h"

#include <QDBusPendingCallWatcher>

namespace FeskNotch {

void chamarDBus(const QDBusConnection& conexao, const QDBusMessage& chamada, QObject* contexto,
                std::function<void(const QDBusMessage& resposta)> resposta) {
    // A child of the context: destroying the context drops the call and its answer.
    auto* vigia = new QDBusPendingCallWatcher(conexao.asyncCall(chamada), contexto);
    QObject::connect(vigia, &QDBusPendingCallWatcher::finished, vigia,
                     [vigia, resposta = std::move(resposta)] {
                         resposta(vigia->reply());
                         vigia->deleteLater();
                     });
}

}  // namespace FeskNotch
