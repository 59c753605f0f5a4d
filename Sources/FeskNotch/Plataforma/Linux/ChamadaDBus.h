#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

namespace FeskNotch {

// Sends a method call without waiting for it. `resposta` runs later on the calling thread with
// the reply or the error, unless `contexto` has been destroyed by then.
void chamarDBus(const QDBusConnection& conexao, const QDBusMessage& chamada, QObject* contexto,
                std::function<void(const QDBusMessage& resposta)> resposta);

}  // namespace FeskNotch
