/*
 * Checks that FilaDeMiniaturas runs its jobs one after another away from the caller's thread,
 * survives a job that throws, and ends its waits and its destruction correctly. Jobs stop at a
 * Portao so that the test decides what happens first, and write to a Diario whose lines prove the
 * order. Where time matters a fake clock replaces the real one, and its sleep hook opens gates or
 * moves time on.
 */
#include "FeskCore/FilaDeMiniaturas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Tempo.h"
#include "TempoFalso.h"

using namespace FeskCore;

namespace {

// A gate that jobs wait at until the test opens it; opening twice is harmless.
class Portao {
public:
    // count_down on a latch already at zero is undefined behaviour, hence the call_once.
    void abrir() {
        std::call_once(aberto_, [this] { latch_.count_down(); });
    }
    void esperar() { latch_.wait(); }

private:
    std::once_flag aberto_;
    std::latch latch_{1};
};

class Diario {
public:
    void anotar(std::string linha) {
        std::lock_guard lock(trava_);
        linhas_.push_back(std::move(linha));
    }
    // Returns a copy made under the lock, so the caller can read it while jobs still write.
    std::vector<std::string> linhas() {
        std::lock_guard lock(trava_);
        return linhas_;
    }

private:
    std::mutex trava_;
    std::vector<std::string> linhas_;
};

}  // namespace

TEST(FilaDeMiniaturas, UmTrabalhoPorVezNaOrdemMesmoQuandoUmFalha) {
    FeskTestes::ComTempoFalso tempo;
    Diario diario;
    Portao liberaA;
    // Declared after what the jobs capture by reference, so the queue is destroyed first.
    FilaDeMiniaturas fila;
    fila.por([&] {
        diario.anotar("A começou");
        liberaA.esperar();
        diario.anotar("A acabou");
    });
    fila.por([&] {
        diario.anotar("B começou");
        throw std::runtime_error("B falhou");
    });
    fila.por([&] {
        diario.anotar("C começou");
        diario.anotar("C acabou");
    });
    liberaA.abrir();
    fila.esperar(20);
    EXPECT_EQ(diario.linhas(), (std::vector<std::string>{"A começou", "A acabou", "B começou",
                                                         "C começou", "C acabou"}));
}

TEST(FilaDeMiniaturas, CancelarQuemPosOTrabalhoNaoOCancela) {
    std::stop_source envio;
    Portao cancelado;
    // Both flags start at the failing value, so a job that never ran cannot pass.
    std::atomic<bool> viuCancelamento{true};
    std::atomic<bool> mesmaThread{true};
    const auto quemPos = std::this_thread::get_id();
    FilaDeMiniaturas fila;
    {
        Tarefa::Escopo escopo(envio.get_token());
        fila.por([&] {
            cancelado.esperar();
            viuCancelamento = Tarefa::cancelada();
            mesmaThread = std::this_thread::get_id() == quemPos;
        });
        // Stopped before the gate opens, so the job looks for cancellation only after it has
        // happened.
        envio.request_stop();
        cancelado.abrir();
    }
    fila.esperar(60);
    EXPECT_FALSE(viuCancelamento);
    EXPECT_FALSE(mesmaThread);
}

TEST(FilaDeMiniaturas, EsperarSemTrabalhoVoltaNaHora) {
    FeskTestes::ComTempoFalso tempo;
    const double inicio = Tempo::agora();
    FilaDeMiniaturas fila;
    fila.esperar(20);
    EXPECT_EQ(Tempo::agora(), inicio);
    EXPECT_TRUE(tempo->esperas().empty());
}

TEST(FilaDeMiniaturas, EsperarVoltaQuandoOUltimoTrabalhoAcaba) {
    FeskTestes::ComTempoFalso tempo;
    Portao esperaComecou;
    // Recognises the queue's own wait by its 20 s; the jobs sleep 1 and 3.
    tempo->aoDormir([&](double segundos) {
        if (segundos == 20) esperaComecou.abrir();
    });
    Diario diario;
    const double inicio = Tempo::agora();
    FilaDeMiniaturas fila;
    fila.por([&] {
        Tarefa::dormir(1);
        diario.anotar("A");
    });
    fila.por([&] {
        // Holds B until the wait is under way, so its end is what wakes esperar. The clock then
        // shows 1 + 3 = 4 s, not 20.
        esperaComecou.esperar();
        Tarefa::dormir(3);
        diario.anotar("B");
    });
    fila.esperar(20);
    EXPECT_EQ(diario.linhas(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Tempo::agora() - inicio, 4);
}

TEST(FilaDeMiniaturas, EsperarDesisteAos20SegundosEOTrabalhoContinua) {
    FeskTestes::ComTempoFalso tempo;
    // Moves the clock by the whole sleep at once, so the limit passes while the job is still held.
    tempo->aoDormir([&](double segundos) { tempo->avancar(segundos); });
    Portao libera;
    std::atomic<bool> acabou{false};
    const double inicio = Tempo::agora();
    FilaDeMiniaturas fila;
    fila.por([&] {
        libera.esperar();
        acabou = true;
    });
    fila.esperar(20);
    EXPECT_EQ(Tempo::agora() - inicio, 20);
    EXPECT_FALSE(acabou);

    // Without the hook, the second wait ends through the job, and the clock stays at 20.
    tempo->aoDormir(nullptr);
    libera.abrir();
    fila.esperar(20);
    EXPECT_TRUE(acabou);
    EXPECT_EQ(Tempo::agora() - inicio, 20);
}

TEST(FilaDeMiniaturas, DestruirDeixaCadaTrabalhoPostoTerminar) {
    Diario diario;
    Portao liberaA;
    auto fila = std::make_unique<FilaDeMiniaturas>();
    for (const char* nome : {"A", "B", "C"}) {
        fila->por([&diario, &liberaA, nome] {
            if (std::string(nome) == "A") liberaA.esperar();
            diario.anotar(nome);
        });
    }
    // The destructor blocks until A is released, so it needs its own thread.
    std::thread destruidor([&] { fila.reset(); });
    // Gives the destructor time to start first; the expected lines are the same if it does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    liberaA.abrir();
    destruidor.join();
    EXPECT_EQ(diario.linhas(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(FilaDeMiniaturas, OEncerramentoCancelaOTrabalhoEmCursoEDescartaOsQueEsperam) {
    std::stop_source encerramento;
    Diario diario;
    Portao comecouA;
    Portao liberaA;
    auto fila = std::make_unique<FilaDeMiniaturas>(encerramento.get_token());
    fila->por([&] {
        comecouA.abrir();
        liberaA.esperar();
        diario.anotar(Tarefa::cancelada() ? "A cancelado" : "A inteiro");
    });
    for (const char* nome : {"B", "C"})
        fila->por([&diario, nome] { diario.anotar(nome); });
    // A must be running before the stop, or it would be discarded like B and C.
    comecouA.esperar();
    encerramento.request_stop();
    liberaA.abrir();
    fila.reset();
    EXPECT_EQ(diario.linhas(), (std::vector<std::string>{"A cancelado"}));
}
