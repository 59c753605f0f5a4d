#pragma once

#include <functional>
#include <optional>

#include "FeskCore/DriveAPI.h"
#include "FeskNotch/Modelo/Atualizacoes.h"
#include "FeskNotch/Plataforma/Agenda.h"
#include "FeskNotch/Plataforma/Energia.h"
#include "FeskNotch/Plataforma/Notificacoes.h"
#include "FeskNotch/Plataforma/Perguntas.h"
#include "FeskNotch/Plataforma/Rede.h"
#include "FeskNotch/Plataforma/Revelador.h"
#include "FeskNotch/Plataforma/Volumes.h"
#include "FeskNotch/Servicos/Ajustes.h"

namespace FeskNotch {

// Everything the model works through, handed to its constructor: the start-up builds the real
// ones, tests their fakes. Each outlives the model.
struct Ambiente {
    Agenda& agenda;
    Notificacoes& notificacoes;
    Energia& energia;
    Volumes& volumes;
    Rede& rede;
    Revelador& revelador;
    Perguntas& perguntas;
    Atualizacoes& atualizacoes;
    // The service client of the stored key and server; absent without either.
    std::function<std::optional<FeskCore::DriveAPI>()> cliente = Ajustes::api;
    // Whether nothing of the application holds the pointer's attention (an open chooser or menu,
    // a button held down), so the panel may collapse by itself.
    std::function<bool()> podeRecolher = [] { return true; };
    // Ends the application.
    std::function<void()> encerrar;
};

}  // namespace FeskNotch
