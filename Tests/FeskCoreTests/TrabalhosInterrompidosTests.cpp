#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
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

// Each storage PUT counts for the run that was handed its address. A PUT of a cancelled run may
// reach the service after later runs began, after its own run was counted or after its job's
// files were removed: it still counts, once, for its own run. The service's request log is never
// cleared, and each reading takes it whole, so no request is lost between two readings.
class PutsPorRodada {
public:
    explicit PutsPorRodada(const DriveLocal::Servidor& servidor) : servidor_(servidor) {}

    // A run begins: the addresses handed out from now on are its own. Its number.
    std::size_t abrir() {
        inicios_.push_back(servidor_.quantosPedidos());
        return inicios_.size() - 1;
    }

    // Requests the service logged since the last run began.
    std::size_t pedidosDaRodada() const { return servidor_.quantosPedidos() - inicios_.back(); }

    // The body bytes of each run's PUTs that reached the service so far, by run number.
    std::vector<std::int64_t> bytes() const {
        static const std::regex endereco("armazem/([0-9a-f]+)");
        const auto pedidos = servidor_.pedidos();
        std::map<std::string, std::size_t> donoDoEndereco;
        for (std::size_t rodada = 0; rodada < inicios_.size(); ++rodada) {
            const std::size_t fim =
                rodada + 1 < inicios_.size() ? inicios_[rodada + 1] : pedidos.size();
            for (std::size_t i = inicios_[rodada]; i < fim; ++i) {
                const std::string& resposta = pedidos[i].resposta;
                for (std::sregex_iterator achado(resposta.begin(), resposta.end(), endereco), nada;
                     achado != nada; ++achado)
                    donoDoEndereco.emplace((*achado)[1], rodada);
            }
        }
        std::vector<std::int64_t> bytes(inicios_.size());
        for (const auto& pedido : pedidos) {
            if (pedido.rota != "put") continue;
            std::smatch achado;
            const auto dono = std::regex_search(pedido.caminho, achado, endereco)
                                  ? donoDoEndereco.find(achado[1])
                                  : donoDoEndereco.end();
            if (dono == donoDoEndereco.end()) {
                ADD_FAILURE() << "a PUT to an address no run was handed: " << pedido.caminho;
                continue;
            }
            bytes[dono->second] += pedido.bytesDoCorpo;
        }
        return bytes;
    }

private:
    const DriveLocal::Servidor& servidor_;
    // The log's length when each run began.
    std::vector<std::size_t> inicios_;
};

class TrabalhosInterrompidos : public ::testing::Test, protected FeskTestes::BackupNoServico {
protected:
    TrabalhosInterrompidos()
        : BackupNoServico("interrompido",
                          {.tamanhoDaParte = parteDoServico, .limiteUnico = 2 * parteDoServico}) {}

    // Runs one upload with a fresh engine while `vigia` (polled on its own thread) may cancel it
    // or act on the service.
    struct Rodada {
        std::size_t numero = 0;
        bool cancelada = false;
        std::optional<MotorDeEnvio::Resultado> resultado;
        std::optional<ErroDrive> erro;
        std::int64_t arquivosProntos = 0;
    };

    template <typename Vigia>
    Rodada rodar(Vigia vigia) {
        Rodada rodada;
        rodada.numero = puts.abrir();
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
        return rodada;
    }

    // A run sends each missing file or part at most once, never one the service holds: no more
    // than the service lacked when it began. Checked by the PUT bytes of every run, once the
    // runs are over: a run's PUT may reach the service long after the run ended.
    void limitar(const Rodada& rodada, std::int64_t faltavam) {
        tetos_.emplace_back(rodada.numero, faltavam);
    }
    std::vector<std::int64_t> bytesConferidos() {
        const auto bytes = puts.bytes();
        for (const auto& [numero, teto] : tetos_)
            EXPECT_LE(bytes[numero], teto) << "run " << numero;
        return bytes;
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

    // A fresh engine on a sound service finishes the job, no more than the service lacks,
    // and leaves every file identical.
    void terminar() {
        const std::int64_t faltavam = arvore.bytesQueFaltam(api, pasta);
        const Rodada final = rodar([](Andamento&, std::stop_source&) { return true; });
        limitar(final, faltavam);
        EXPECT_FALSE(final.erro);
        EXPECT_EQ(final.resultado.value_or(MotorDeEnvio::Resultado{}).falhas,
                  std::vector<std::string>{});
        EXPECT_EQ(arvore.faltando(*servico, pasta), std::vector<std::string>{});
    }

    // A PUT that was on the wire when its run was cancelled may still store its bytes after the
    // next run's registration, which sends the same bytes again. Only PUTs holding a transfer
    // slot are on the wire.
    static constexpr std::int64_t maiorEnvio = 2 * parteDoServico;
    static constexpr std::int64_t emVooNoCancelamento = Vagas::limiteMaximo * maiorEnvio;

    FeskTestes::ArvoreDeEnvio arvore{local, arvoreGrande()};
    std::mt19937 sorteio{2026};
    PutsPorRodada puts{*servico};

private:
    // (run, the most it may send)
    std::vector<std::pair<std::size_t, std::int64_t>> tetos_;
};

TEST_F(TrabalhosInterrompidos, CanceladosEmPontosAoAcasoRetomamSemReenviarOQueOServicoTem) {
    const std::int64_t total = arvore.bytes();
    // What one cancellation may waste at most: the PUTs on the wire, and the one-request files
    // sent but not yet checked (a new registration starts those over).
    const std::int64_t perdaMaxima =
        emVooNoCancelamento + MotorDeEnvio::arquivosJuntos * maiorEnvio;
    int interrompidos = 0, trabalhos = 1;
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
                porPedidos ? puts.pedidosDaRodada() >= pedidos : andamento.foto().feito >= bytes;
            if (chegou) fonte.request_stop();
            return chegou;
        });
        limitar(rodada, faltavam);
        EXPECT_FALSE(rodada.erro);
        if (rodada.cancelada) {
            ++interrompidos;
        } else {
            EXPECT_EQ(rodada.resultado->falhas, std::vector<std::string>{});
            EXPECT_EQ(arvore.faltando(*servico, pasta), std::vector<std::string>{});
        }
        nadaCompletoDiferente(rodada);
        faltavam = arvore.bytesQueFaltam(api, pasta);
    }
    terminar();

    // Every job needed the whole tree once; beyond that only what the cancellations cut.
    std::int64_t enviados = 0;
    for (const std::int64_t bytes : bytesConferidos())
        enviados += bytes;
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
            if (puts.pedidosDaRodada() < pedidos) return false;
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
            // A text the user can read: mostly "Sem conexão com o fesk.drive"; under load a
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
        terminar();
        for (const auto& caminho : arvore.caminhos())
            servico->remover(pasta, caminho);
    }
    bytesConferidos();
    std::cout << "reinicios-do-servico: " << reinicios << "\n"
              << "trabalhos-completos: " << completos << "\n"
              << "trabalhos-com-erro: " << comErro << "\n"
              << "arquivos-desistidos: " << desistencias << "\n";
}

}  // namespace
