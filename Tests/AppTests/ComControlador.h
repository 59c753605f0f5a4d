#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRect>
#include <QScreen>
#include <cmath>
#include <memory>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/App/Controlador.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Animacao.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "ProcessarEventos.h"

namespace FeskTestes {

// A controller started in-process over a temporary home and the fake ports. The store points
// at a loopback server that nothing answers, so no request can reach the built-in address.
class ComControlador : public testing::Test {
protected:
    ComControlador() {
        FeskNotch::Animacao::ligadas(false);
        FeskNotch::Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:9");
    }

    void iniciar(FeskNotch::Argumentos argumentos = {}) {
        controlador = std::make_unique<FeskNotch::Controlador>(falso.ambiente(), argumentos);
        ASSERT_FALSE(controlador->iniciar().has_value());
        assentar();
    }

    // Lets the queued placements run. The timed loop alone can end inside one slow paint on a
    // loaded machine, with a placement still queued behind it.
    static void assentar() {
        rodarEventosPor(30);
        QCoreApplication::sendPostedEvents();
    }

    FeskNotch::Modelo& modelo() { return controlador->modelo(); }

    // The frame the placement rule gives a panel for the model's state now, with no shrink
    // pending: content plus 16 (collapsed) or plus 192 and 30 (open), centred at the top.
    QRect esperado(const FeskNotch::Geometria& g) {
        const QSizeF c = modelo().tamanhoDaJanela(g);
        const bool aberto = modelo().tela() != FeskNotch::Tela::recolhido;
        const int w = static_cast<int>(std::ceil(c.width())) + (aberto ? 192 : 16);
        const int h = static_cast<int>(std::ceil(c.height())) + (aberto ? 30 : 0);
        const QRect tela = g.tela()->geometry();
        const int x = static_cast<int>(std::round(tela.x() + tela.width() / 2.0 - w / 2.0));
        return {x, tela.y(), w, h};
    }

    CasaTemporaria casa;
    AmbienteFalso falso;
    std::unique_ptr<FeskNotch::Controlador> controlador;
};

}  // namespace FeskTestes
