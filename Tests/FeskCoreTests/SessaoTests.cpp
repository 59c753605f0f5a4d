#include "FeskCore/Base/Sessao.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/DriveAPI.h"
#include "PastaTemporaria.h"
#include "Servidor.h"

using namespace FeskCore;
using namespace std::chrono_literals;

namespace {

class SessaoTeste : public ::testing::Test {
protected:
    Sessao::Pedido conta(double tempoLimite = 30) const {
        return {.url = Url::ler(servidor.base())->anexando("api/qv/me"),
                .metodo = "GET",
                .cabecalhos = {{"Authorization", "Bearer chave-de-teste"}},
                .corpo = {},
                .tempoLimite = tempoLimite};
    }

    void esperarPedidos(std::size_t quantos) const {
        while (servidor.pedidos("me").size() < quantos)
            std::this_thread::sleep_for(5ms);
    }

    FeskTestes::PastaTemporaria pasta;
    DriveLocal::Servidor servidor{DriveLocal::Configuracao{.pasta = pasta.caminho()}};
};

}  // namespace

TEST_F(SessaoTeste, RespostaTrazStatusCabecalhosECorpoInteiro) {
    Sessao sessao;
    const auto resposta = sessao.enviar(conta());
    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(nlohmann::json::parse(resposta.corpo).at("email"), "teste@fesk.local");
    ASSERT_TRUE(resposta.cabecalho("CONTENT-type"));
    EXPECT_NE(resposta.cabecalho("content-type")->find("application/json"), std::string::npos);
    EXPECT_FALSE(resposta.cabecalho("x-inexistente"));
}

TEST_F(SessaoTeste, TempoLimiteContaOSilencioNaoOTotal) {
    servidor.programar({.rota = "me", .demora = 3});
    Sessao sessao;
    try {
        sessao.enviar(conta(1));
        FAIL() << "a silent server must time out";
    } catch (const FalhaDeTransporte& falha) {
        EXPECT_STRNE(falha.what(), "");
    }

    // A download that takes longer than the limit but never goes silent is not cut.
    const std::string conteudo(2000, 'x');
    const std::string folderId = servidor.criarPasta("lenta");
    servidor.guardar(folderId, "lento.bin", conteudo);
    const DriveAPI api(*Url::ler(servidor.base()), "chave-de-teste", std::make_shared<Sessao>());
    const auto url = api.arquivosParaBaixar(folderId, std::nullopt).arquivos.at(0).url;
    servidor.programar({.rota = "get", .bytesPorSegundo = 1000});
    const auto resposta = sessao.enviar({.url = *Url::ler(url), .tempoLimite = 1});
    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(resposta.corpo, conteudo);
}

TEST_F(SessaoTeste, LimiteDeConexoesPorHostSeguraOExcedente) {
    servidor.programar({.rota = "me", .demora = 1});
    Sessao sessao(Sessao::Configuracao{.conexoesPorHost = 1});
    std::jthread primeiro([&] { sessao.enviar(conta()); });
    esperarPedidos(1);

    std::stop_source fonte;
    bool cancelado = false;
    std::jthread segundo([&] {
        Tarefa::Escopo escopo(fonte.get_token());
        try {
            sessao.enviar(conta());
        } catch (const Cancelado&) {
            cancelado = true;
        }
    });
    std::jthread terceiro([&] { EXPECT_EQ(sessao.enviar(conta()).status, 200); });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(servidor.pedidos("me").size(), 1u);

    // A caller waiting for the host's slot leaves when its task is cancelled.
    fonte.request_stop();
    segundo.join();
    EXPECT_TRUE(cancelado);
    primeiro.join();
    terceiro.join();
    EXPECT_EQ(servidor.pedidos("me").size(), 2u);
}

TEST_F(SessaoTeste, MuitasThreadsDividemUmaSessao) {
    Sessao sessao(Sessao::Configuracao{.conexoesPorHost = 4});
    std::atomic<int> respostas = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
                    if (sessao.enviar(conta()).status == 200) ++respostas;
                }
            });
        }
    }
    EXPECT_EQ(respostas, 80);
    EXPECT_EQ(servidor.pedidos("me").size(), 80u);
}
