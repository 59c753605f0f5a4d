#include "FeskNotch/App/Adaptadores.h"

#include <QApplication>
#include <QMetaObject>

namespace FeskNotch {

Ambiente Adaptadores::ambiente() {
    return {
        .agenda = agenda_,
        .notificacoes = notificacoes_,
        .energia = energia_,
        .volumes = volumes_,
        .rede = rede_,
        .revelador = revelador_,
        .perguntas = perguntas_,
        .atualizacoes = atualizacoes_,
        .podeRecolher =
            [this] {
                return !perguntas_.aberta() && !QApplication::activePopupWidget() &&
                       QGuiApplication::mouseButtons() == Qt::NoButton;
            },
        // Queued: the caller finishes its own work before the loop ends.
        .encerrar =
            [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }};
}

}  // namespace FeskNotch
