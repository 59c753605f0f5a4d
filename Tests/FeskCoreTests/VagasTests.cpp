#include "FeskCore/Vagas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "EsperarAte.h"
#include "TempoFalso.h"

using namespace FeskCore;
using FeskTestes::esperarAte;

namespace {

class VagasTest : public ::testing::Test {
protected:
    FeskTestes::ComTempoFalso tempo;
    Vagas vagas;

    // Takes `n` slots inside the current window.
    void ocupar(int n) {
        for (int i = 0; i < n; ++i)
            vagas.entrar();
    }

    // Closes a window of `segundos` in which `bytes` were accepted by one attempt.
    void janela(double segundos, std::int64_t bytes) {
        vagas.entrar();
        tempo->avancar(segundos);
        vagas.sair(bytes, false);
    }
};

}  // namespace

TEST_F(VagasTest, SeisEntramDeImediatoEOSetimoEsperaUmaSaida) {
    ocupar(6);
    std::atomic<bool> entrou = false;
    std::thread setimo([&] {
        vagas.entrar();
        entrou = true;
    });
    esperarAte([&] { return vagas.esperando() == 1; });
    EXPECT_FALSE(entrou);
    vagas.sair(0, false);
    setimo.join();
    EXPECT_TRUE(entrou);
    EXPECT_EQ(vagas.ocupadas(), 6);
}

TEST_F(VagasTest, QuemEsperaEntraNaOrdemDeChegada) {
    ocupar(6);
    std::mutex trava;
    std::vector<int> ordem;
    std::vector<std::thread> esperas;
    for (int i = 0; i < 4; ++i) {
        esperas.emplace_back([&, i] {
            vagas.entrar();
            std::lock_guard lock(trava);
            ordem.push_back(i);
        });
        esperarAte([&] { return vagas.esperando() == i + 1; });
    }
    for (int i = 0; i < 4; ++i) {
        vagas.sair(0, false);
        esperarAte([&] {
            std::lock_guard lock(trava);
            return ordem.size() == static_cast<std::size_t>(i + 1);
        });
    }
    for (auto& t : esperas)
        t.join();
    EXPECT_EQ(ordem, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(VagasTest, FalhaBaixaOLimiteAteTres) {
    for (int esperado : {5, 4, 3, 3}) {
        vagas.entrar();
        vagas.sair(0, true);
        EXPECT_EQ(vagas.limite(), esperado);
    }
}

TEST_F(VagasTest, JanelaCurtaSoMexeNosContadores) {
    janela(3.9, 1'000'000);
    EXPECT_EQ(vagas.limite(), 6);
    // The same window goes on: 0.2 s more closes it with all its bytes.
    janela(0.2, 0);
    EXPECT_EQ(vagas.limite(), 7);
}

TEST_F(VagasTest, SobeEnquantoAcelerarEDesfazASubidaQueNaoCompensou) {
    struct Passo {
        double segundos;
        std::int64_t bytes;
        int limite;
    };
    const std::vector<Passo> passos = {
        {4, 4'000'000, 7},  // 1 MB/s against nothing: rise
        {4, 4'400'000, 8},  // 10 % faster: rise
        {4, 4'500'000, 8},  // 2 % faster: no change, the last change is still a rise
        {4, 4'000'000, 7},  // 11 % slower: that rise is taken back
    };
    for (const auto& passo : passos) {
        janela(passo.segundos, passo.bytes);
        EXPECT_EQ(vagas.limite(), passo.limite) << passo.bytes;
    }
    // A second slower window in a row changes nothing.
    janela(4, 3'000'000);
    EXPECT_EQ(vagas.limite(), 7);
}

TEST_F(VagasTest, JanelaSemBytesDepoisDeUmaSubidaBaixaUm) {
    janela(4, 4'000'000);
    EXPECT_EQ(vagas.limite(), 7);
    janela(4, 0);
    EXPECT_EQ(vagas.limite(), 6);
}

TEST_F(VagasTest, JanelaSemBytesSemVelocidadeAnteriorNaoMuda) {
    janela(4, 0);
    EXPECT_EQ(vagas.limite(), 6);
}

TEST_F(VagasTest, NaoPassaDeDoze) {
    std::int64_t bytes = 1'000'000;
    for (int i = 0; i < 10; ++i) {
        janela(4, bytes);
        bytes *= 2;
    }
    EXPECT_EQ(vagas.limite(), 12);
}

TEST_F(VagasTest, LimiteQueCaiComSeteOcupadasNaoAcordaNinguemAntesDaHora) {
    janela(4, 4'000'000);
    ASSERT_EQ(vagas.limite(), 7);
    ocupar(7);
    std::atomic<bool> entrou = false;
    std::thread espera([&] {
        vagas.entrar();
        entrou = true;
    });
    esperarAte([&] { return vagas.esperando() == 1; });
    vagas.sair(0, true);  // limit 6, 6 held
    EXPECT_EQ(vagas.limite(), 6);
    EXPECT_EQ(vagas.esperando(), 1);
    vagas.sair(0, false);  // 5 held: room for one
    espera.join();
    EXPECT_TRUE(entrou);
    EXPECT_EQ(vagas.ocupadas(), 6);
}
