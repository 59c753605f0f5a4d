#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "ModeloDeTeste.h"
#include "ProcessarEventos.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

namespace FeskTestes {

// A temporary home signed in to a fresh fesk-drive-local (server and key stored as a saved
// account leaves them), the fake ports, and a model over them that reaches the service through
// the stored settings.
class ModeloNoServico : public testing::Test {
protected:
    static constexpr const char* chave = "fsk_chave-de-teste";

    static DriveLocal::Configuracao configuracao() {
        DriveLocal::Configuracao configuracao;
        configuracao.chaves = {chave, "fsk_outra-chave"};
        return configuracao;
    }

    bool entrar() {
        FeskNotch::Ajustes::padrao().definirTexto("servidor", servico->base());
        FeskNotch::Ajustes::chave(std::string(chave));
        return true;
    }

    ComTempoFalso tempo;
    CasaTemporaria casa;
    ServicoLocal servico{configuracao()};
    bool entrou = entrar();
    AmbienteFalso falso;
    FeskNotch::Geometria geometria;
    ModeloDeTeste modelo{geometria, falso.ambiente()};
};

}  // namespace FeskTestes
