#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ArvoreDeEnvio.h"
#include "BackupNoServico.h"
#include "BytesAleatorios.h"
#include "FeskCore/Andamento.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MotorDeEnvio.h"
#include "FeskCore/Vagas.h"

using namespace FeskCore;
using FeskTestes::bytesAleatorios;

namespace {

constexpr std::int64_t parteDoServico = 16 * 1024;
constexpr int iteracoes = 30;

// Many one-request files of scattered sizes and a few multi-part files, one of them with more
// parts than the registration hands out addresses for.
FeskTestes::ArvoreDeEnvio::Conteudos arvoreGrande() {
    FeskTestes::ArvoreDeEnvio::Conteudos conteudos;
    std::mt19937 tamanhos(11);
    for (unsigned i = 0; i < 40; ++i) {
        conteudos.emplace_back("pequenos/" + std::to_string(i) + ".txt",
                               bytesAleatorios(tamanhos() % 20000, 100 + i));
    }
    conteudos.emplace_back("partes/dez.bin", bytesAleatorios(10 * parteDoServico, 1));
    conteudos.emplace_back("partes/sete.bin", bytesAleatorios(7 * parteDoServico + 1, 2));
    conteudos.emplace_back("partes/muitas.bin", bytesAleatorios(53 * parteDoServico + 99, 3));
    conteudos.emplace_back("partes/tres.bin", bytesAleatorios(3 * parteDoServico, 4));
    return conteudos;
}

class TrabalhosInterrompidos : public ::testing::Test, protected FeskTestes::BackupNoServico {
protected:
    TrabalhosInterrompidos()
        : BackupNoServico("interrompido",
                          {.tamanhoDaParte = parteDoServico, .limiteUnico = 2 * parteDoServico}) {}

    // Runs one upload with a fresh engine while `vigia` (polled on its own thread) may cancel it
    // or act on the service; the PUT bytes the service received meanwhile.
    struct Rodada {
        bool cancelada = false;
        std::optional<MotorDeEnvio::Resultado> resultado;
        std::optional<ErroDrive> erro;
        std::int64_t enviados = 0;
        std::int64_t arquivosProntos = 0;
    };

    template <typename Vigia>
    Rodada rodar(Vigia vigia) {
        servico->limparPedidos();
        Rodada rodada;
        std::stop_source fonte;
        Andamento andamento;
        {
            std::jthread vigiando([&](std::stop_token fim) {
                while (!fim.stop_requested() && !vigia(andamento, fonte))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
            MotorDeEnvio motor(api);
            Tarefa::Escopo escopo(fonte.get_token());
            try {
                rodada.resultado = motor.enviar(pasta, arvore.arquivos(), andamento, {});
            } catch (const Cancelado&) {
                rodada.cancelada = true;
            } catch (const ErroDrive& erro) {
                rodada.erro = erro;
            }
        }
        EXPECT_EQ(Vagas::compartilhadas().ocupadas(), 0);
        rodada.arquivosProntos = andamento.foto().arquivosProntos;
        rodada.enviados = FeskTestes::bytesDosPuts(*servico, 0);
        return rodada;
    }

    // A file the service holds complete is always the local file, whatever was interrupted, and
    // the run counted no file as stored that the service does not hold.
    void nadaCompletoDiferente(const Rodada& rodada) {
        const auto faltando = arvore.faltando(*servico, pasta);
        for (const auto& caminho : faltando) {
            const auto guardado = servico->arquivo(pasta, caminho);
            EXPECT_TRUE(!guardado || guardado->status != "ready") << caminho << " differs";
        }
        EXPECT_LE(rodada.arquivosProntos,
                  static_cast<std::int64_t>(arvore.arquivos().size() - faltando.size()));
    }

    // A fresh engine on a sound service sends no more than the service lacks, give or take
    // `emVoo`, and leaves every file identical; the bytes it sent.
    std::int64_t terminar(std::int64_t emVoo) {
        const std::int64_t faltavam = arvore.bytesQueFaltam(api, pasta);
        const Rodada final = rodar([](Andamento&, std::stop_source&) { return true; });
        EXPECT_FALSE(final.erro);
        EXPECT_EQ(final.resultado.value_or(MotorDeEnvio::Resultado{}).falhas,
                  std::vector<std::string>{});
        EXPECT_LE(final.enviados, faltavam + emVoo);
        EXPECT_EQ(arvore.faltando(*servico, pasta), std::vector<std::string>{});
        return final.enviados;
    }

    // A PUT that was on the wire when its run was cancelled may reach the service only after
    // the next run began: it is then counted with that run, and what it stores may come after
    // that run's registration, which sends the same bytes again. Only PUTs holding a transfer
    // slot are on the wire.
    static constexpr std::int64_t maiorEnvio = 2 * parteDoServico;
    static constexpr std::int64_t emVooNoCancelamento = Vagas::limiteMaximo * maiorEnvio;

    FeskTestes::ArvoreDeEnvio arvore{local, arvoreGrande()};
    std::mt19937 sorteio{2026};
};

TEST_F(TrabalhosInterrompidos, CanceladosEmPontosAoAcasoRetomamSemReenviarOQueOServicoTem) {
    const std::int64_t total = arvore.bytes();
    // What one cancellation may waste at most: the PUTs on the wire, and the one-request files
    // sent but not yet checked (a new registration starts those over).
    const std::int64_t perdaMaxima =
        emVooNoCancelamento + MotorDeEnvio::arquivosJuntos * maiorEnvio;
    bool anteriorCancelada = false;
    int interrompidos = 0, trabalhos = 1;
    std::int64_t enviados = 0;
    std::int64_t faltavam = arvore.bytesQueFaltam(api, pasta);
    for (int i = 0; i < iteracoes; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i));
        if (faltavam == 0) {
            // Job done: the next runs start another from nothing.
            for (const auto& caminho : arvore.caminhos())
                servico->remover(pasta, caminho);
            faltavam = arvore.bytesQueFaltam(api, pasta);
            ++trabalhos;
        }
        // Half the runs stop after a few requests (before the first PUT, among the parts or the
        // checks), half once the progress has moved by up to a third of what is missing, as a
        // user watching the bar would; so each run leaves work for the next ones.
        const bool porPedidos = sorteio() % 2 == 0;
        const std::size_t pedidos = sorteio() % 15;
        const std::int64_t bytes =
            total - faltavam +
            static_cast<std::int64_t>(sorteio() % static_cast<std::uint64_t>(faltavam / 3 + 1));
        const Rodada rodada = rodar([&](Andamento& andamento, std::stop_source& fonte) {
            const bool chegou =
                porPedidos ? servico->pedidos().size() >= pedidos : andamento.foto().feito >= bytes;
            if (chegou) fonte.request_stop();
            return chegou;
        });
        EXPECT_FALSE(rodada.erro);
        if (rodada.cancelada) {
            ++interrompidos;
        } else {
            EXPECT_EQ(rodada.resultado->falhas, std::vector<std::string>{});
            EXPECT_EQ(arvore.faltando(*servico, pasta), std::vector<std::string>{});
        }
        nadaCompletoDiferente(rodada);
        // A run sends each missing file or part at most once, never one the service holds.
        EXPECT_LE(rodada.enviados, faltavam + (anteriorCancelada ? emVooNoCancelamento : 0));
        anteriorCancelada = rodada.cancelada;
        enviados += rodada.enviados;
        faltavam = arvore.bytesQueFaltam(api, pasta);
    }
    enviados += terminar(anteriorCancelada ? emVooNoCancelamento : 0);

    // Every job needed the whole tree once; beyond that only what the cancellations cut.
    const std::int64_t reenviados = enviados - trabalhos * total;
    EXPECT_GE(reenviados, 0);
    EXPECT_LE(reenviados, interrompidos * perdaMaxima);
    EXPECT_GE(interrompidos, iteracoes / 2);
    std::cout << "trabalhos: " << trabalhos << "\n"
              << "trabalhos-interrompidos: " << interrompidos << "\n"
              << "bytes-enviados: " << enviados << "\n"
              << "bytes-reenviados: " << reenviados << "\n";
}

TEST_F(TrabalhosInterrompidos, ServicoReiniciadoNoMeioTerminaOuFalhaComErroClaroENadaSePerde) {
    // In half the runs the retries wait for the service to be back, as waits of seconds would;
    // in the others they run out while it is down.
    std::atomic<bool> reiniciando = false, esperarOServico = false;
    tempo->aoDormir([&](double) {
        while (esperarOServico && reiniciando)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    int reinicios = 0, completos = 0, comErro = 0, desistencias = 0;
    for (int i = 0; i < iteracoes / 2; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i));
        esperarOServico = i % 2 == 0;
        const std::size_t pedidos = sorteio() % 150;
        bool reiniciou = false;
        const Rodada rodada = rodar([&](Andamento&, std::stop_source&) {
            if (servico->pedidos().size() < pedidos) return false;
            reiniciando = true;
            servico->reiniciar();
            reiniciando = false;
            reiniciou = true;
            return true;
        });
        reinicios += reiniciou;
        EXPECT_FALSE(rodada.cancelada);
        if (rodada.erro) {
            ++comErro;
            // A text the user can read: mostly "Sem conexão com o fesk.drive (...)"; under load a
            // request of an earlier run that reaches the service late may also make it refuse one.
            EXPECT_FALSE(rodada.erro->mensagem.empty());
        } else {
            ++completos;
            desistencias += static_cast<int>(rodada.resultado->falhas.size());
            for (const auto& caminho : arvore.faltando(*servico, pasta)) {
                const auto& falhas = rodada.resultado->falhas;
                EXPECT_NE(std::find(falhas.begin(), falhas.end(), caminho), falhas.end())
                    << caminho << " is missing and was not given up";
            }
        }
        nadaCompletoDiferente(rodada);
        // Start over from nothing for the next restart.
        // A run ended by an error cancelled the PUTs still on the wire.
        terminar(rodada.erro ? emVooNoCancelamento : 0);
        for (const auto& caminho : arvore.caminhos())
            servico->remover(pasta, caminho);
    }
    std::cout << "reinicios-do-servico: " << reinicios << "\n"
              << "trabalhos-completos: " << completos << "\n"
              << "trabalhos-com-erro: " << comErro << "\n"
              << "arquivos-desistidos: " << desistencias << "\n";
}

}  // namespace
