#pragma once

#include <QSize>
#include <memory>

#include "AmbienteFalso.h"
#include "FeskNotch/Modelo/Geometria.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Painel/Hospedeiro.h"

namespace FeskTestes {

// The panel's views built in the test's own process over a model of their own, to learn where and
// what a running application draws: the test sets what the model shows, then builds the views in
// a window of that application's size. The model never writes to the store the running
// application uses, and starts no search.
class PainelDoTeste {
public:
    PainelDoTeste() {
        modelo.retrato(true);
        modelo.temChave(true);
    }

    // The panel window's one child, over all of it, in a window of size `janela`.
    std::unique_ptr<FeskNotch::Hospedeiro> vistas(const QSize& janela) {
        auto hospedeiro = std::make_unique<FeskNotch::Hospedeiro>(modelo, geometria);
        hospedeiro->resize(janela);
        return hospedeiro;
    }

    AmbienteFalso falso;
    FeskNotch::Geometria geometria;
    FeskNotch::Modelo modelo{medida(geometria), falso.ambiente()};

private:
    // Measured before the model is made, with the views' animations off.
    static FeskNotch::Geometria& medida(FeskNotch::Geometria& geometria) {
        FeskNotch::Animacao::ligadas(false);
        geometria.medir();
        return geometria;
    }
};

}  // namespace FeskTestes
