#include "FeskCore/Base/Tarefa.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FeskCore/Base/Tempo.h"
#include "TempoFalso.h"

using namespace FeskCore;

TEST(Tarefa, ForaDeUmaTarefaNuncaEstaCancelada) {
    EXPECT_FALSE(Tarefa::cancelada());
    EXPECT_NO_THROW(Tarefa::verificar());
}

TEST(Tarefa, EscopoInstalaERestauraOToken) {
    std::stop_source fonte;
    {
        Tarefa::Escopo escopo(fonte.get_token());
        fonte.request_stop();
        EXPECT_THROW(Tarefa::verificar(), Cancelado);
    }
    EXPECT_NO_THROW(Tarefa::verificar());
}

TEST(Tarefa, DormirPassaPeloRelogioSubstituivel) {
    FeskTestes::ComTempoFalso tempo;
    const double antes = Tempo::agora();
    Tarefa::dormir(2);
    Tarefa::dormir(4.5);
    EXPECT_EQ(tempo->esperas(), (std::vector<double>{2, 4.5}));
    EXPECT_DOUBLE_EQ(Tempo::agora() - antes, 6.5);
}

TEST(Tarefa, CancelarDuranteUmaEsperaFalsaLancaCancelado) {
    FeskTestes::ComTempoFalso tempo;
    std::stop_source fonte;
    tempo->aoDormir([&](double) { fonte.request_stop(); });
    Tarefa::Escopo escopo(fonte.get_token());
    EXPECT_THROW(Tarefa::dormir(60), Cancelado);
}

TEST(Tarefa, CancelarAcordaUmaEsperaReal) {
    std::stop_source fonte;
    const auto inicio = std::chrono::steady_clock::now();
    std::jthread cancelador([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fonte.request_stop();
    });
    Tarefa::Escopo escopo(fonte.get_token());
    EXPECT_THROW(Tarefa::dormir(30), Cancelado);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
}

TEST(Tarefa, BaixarPrioridadeSoAfetaAThreadQueChama) {
    const auto prioridade = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int antes = prioridade();
    int naThread = 0;
    std::thread([&] {
        Tarefa::baixarPrioridade();
        naThread = prioridade();
    }).join();
    EXPECT_EQ(naThread, 10);
    EXPECT_EQ(prioridade(), antes);
}
