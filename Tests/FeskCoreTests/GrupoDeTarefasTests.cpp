/*
 * Exercises how a GrupoDeTarefas runs children, hands back their ends through proximo, and passes
 * cancellation down. Each end carries the index given to iniciar and the child's error, if it
 * threw. Latches fix the order of events, so the outcomes do not depend on scheduling.
 */
#include "FeskCore/Base/GrupoDeTarefas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <vector>

#include "FeskCore/Base/Tarefa.h"

using namespace FeskCore;

TEST(GrupoDeTarefas, EntregaOsFinsEmOrdemDeConclusao) {
    GrupoDeTarefas grupo;
    std::latch segundoAcabou(1);
    // Child 0 cannot finish until the test has received child 1's end, which forces completion
    // order to differ from start order.
    grupo.iniciar(0, [&] { segundoAcabou.wait(); });
    grupo.iniciar(1, [&] {});
    auto primeiro = grupo.proximo();
    ASSERT_TRUE(primeiro);
    EXPECT_EQ(primeiro->indice, 1u);
    segundoAcabou.count_down();
    auto segundo = grupo.proximo();
    ASSERT_TRUE(segundo);
    EXPECT_EQ(segundo->indice, 0u);
    EXPECT_FALSE(grupo.proximo());
}

TEST(GrupoDeTarefas, GuardaOErroDoFilho) {
    GrupoDeTarefas grupo;
    grupo.iniciar(7, [] { throw std::runtime_error("falhou"); });
    auto fim = grupo.proximo();
    ASSERT_TRUE(fim);
    EXPECT_EQ(fim->indice, 7u);
    EXPECT_THROW(std::rethrow_exception(fim->erro), std::runtime_error);
}

TEST(GrupoDeTarefas, CancelarOCriadorCancelaOsFilhos) {
    std::stop_source criador;
    Tarefa::Escopo escopo(criador.get_token());
    GrupoDeTarefas grupo;
    std::latch comecou(1);
    grupo.iniciar(0, [&] {
        comecou.count_down();
        Tarefa::dormir(3600);
    });
    // Waiting for the child to start makes the stop reach a task already running, not one still to
    // be launched.
    comecou.wait();
    criador.request_stop();
    auto fim = grupo.proximo();
    ASSERT_TRUE(fim);
    EXPECT_THROW(std::rethrow_exception(fim->erro), Cancelado);
}

TEST(GrupoDeTarefas, OsFilhosNaoCancelamOCriador) {
    std::stop_source criador;
    Tarefa::Escopo escopo(criador.get_token());
    {
        GrupoDeTarefas grupo;
        grupo.iniciar(0, [] {});
        grupo.cancelarEEsperar();
    }
    EXPECT_FALSE(Tarefa::cancelada());
}

TEST(GrupoDeTarefas, ODestrutorEsperaTodosOsFilhos) {
    std::atomic<int> terminados = 0;
    {
        GrupoDeTarefas grupo;
        for (std::size_t i = 0; i < 4; ++i)
            grupo.iniciar(i, [&] {
                // The hour-long sleep ends early only by cancellation, and the exception is
                // swallowed so the count still rises. Reaching 4 right after the scope means the
                // destructor waited for each child.
                try {
                    Tarefa::dormir(3600);
                } catch (const Cancelado&) {
                }
                ++terminados;
            });
    }
    EXPECT_EQ(terminados, 4);
}
