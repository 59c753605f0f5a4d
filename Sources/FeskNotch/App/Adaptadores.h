#pragma once

#include <QDBusConnection>

#include "FeskNotch/Modelo/Ambiente.h"
#include "FeskNotch/Painel/PerguntasDoQt.h"
#include "FeskNotch/Plataforma/Linux/EnergiaDoLogind.h"
#include "FeskNotch/Plataforma/Linux/NotificacoesDoDBus.h"
#include "FeskNotch/Plataforma/Linux/RedeDoNetworkManager.h"
#include "FeskNotch/Plataforma/Linux/ReveladorDoDBus.h"
#include "FeskNotch/Plataforma/Linux/VolumesDoLinux.h"

namespace FeskNotch {

// The real desktop behind every port of the model: D-Bus services on the session and system
// buses, the kernel's mount table, Qt's timers and dialogs. Outlives the model it serves.
class Adaptadores {
public:
    Ambiente ambiente();

private:
    AgendaDoQt agenda_;
    NotificacoesDoDBus notificacoes_{QDBusConnection::sessionBus()};
    EnergiaDoLogind energia_{QDBusConnection::systemBus()};
    VolumesDoLinux volumes_{QDBusConnection::systemBus()};
    RedeDoNetworkManager rede_{QDBusConnection::systemBus()};
    ReveladorDoDBus revelador_{QDBusConnection::sessionBus()};
    PerguntasDoQt perguntas_;
    AtualizacoesDoApp atualizacoes_;
};

}  // namespace FeskNotch
