#include "FeskCore/Base/Sessao.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BytesAleatorios.h"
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
                .cabecalhos = {{"Authorization", "Bearer fsk_chave-de-teste"}},
                .corpo = {},
                .tempoLimite = tempoLimite};
    }

    // The download address of a stored file holding `conteudo`.
    Url guardado(const std::string& conteudo) {
        const std::string folderId = servidor.criarPasta("guardados");
        servidor.guardar(folderId, "arquivo.bin", conteudo);
        const DriveAPI api(*Url::ler(servidor.base()), "fsk_chave-de-teste",
                           std::make_shared<Sessao>());
        return *Url::ler(api.arquivosParaBaixar(folderId, std::nullopt).arquivos.at(0).url);
    }

    void esperarPedidos(std::size_t quantos) const {
        while (servidor.pedidos("me").size() < quantos)
            std::this_thread::sleep_for(5ms);
    }

    FeskTestes::PastaTemporaria pasta;
    DriveLocal::Servidor servidor{DriveLocal::Configuracao{.pasta = pasta.caminho()}};
};

// Keeps the pieces of an answer's body as they arrive; fails every piece when told to.
class Pedacos final : public DestinoEmFluxo {
public:
    void receber(std::span<const char> pedaco) override {
        if (falhar) throw std::runtime_error("disco cheio");
        ++quantos;
        bytes.append(pedaco.data(), pedaco.size());
    }

    bool falhar = false;
    int quantos = 0;
    std::string bytes;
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

TEST_F(SessaoTeste, CorpoDaMemoriaSoLevaOTipoQueOChamadorDer) {
    Sessao sessao;
    const Url endereco = Url::ler(servidor.base())->anexando("api/qv/drive");
    sessao.enviar({.url = endereco, .metodo = "POST", .corpo = "{}"});
    sessao.enviar({.url = endereco,
                   .metodo = "POST",
                   .cabecalhos = {{"Content-Type", "application/json"}},
                   .corpo = "{}"});
    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_FALSE(pedidos[0].cabecalhos.contains("content-type"));
    EXPECT_EQ(pedidos[1].cabecalhos.at("content-type"), "application/json");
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
    const Url url = guardado(conteudo);
    servidor.programar({.rota = "get", .bytesPorSegundo = 1000});
    const auto resposta = sessao.enviar(
        {.url = url, .metodo = "GET", .cabecalhos = {}, .corpo = {}, .tempoLimite = 1});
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

TEST_F(SessaoTeste, CadaThreadReusaUmaConexaoSemDividirOCacheDeConexoes) {
    // A connection cache shared by concurrent threads is not supported by the HTTP library: it
    // prunes and reopens a connection at almost every request, and now and then corrupts the
    // heap. Each pooled handle keeps its own connection instead, so the threads open no more
    // connections than transfers run at once.
    httplib::Server contador;
    contador.set_keep_alive_max_count(1000);
    std::mutex trava;
    std::set<int> portas;
    contador.Get("/me", [&](const httplib::Request& pedido, httplib::Response& resposta) {
        {
            std::lock_guard lock(trava);
            portas.insert(pedido.remote_port);
        }
        resposta.set_content("{}", "application/json");
    });
    const int porta = contador.bind_to_any_port("127.0.0.1");
    std::thread escuta([&] { contador.listen_after_bind(); });
    const Url url = *Url::ler("http://127.0.0.1:" + std::to_string(porta) + "/me");

    constexpr std::size_t juntas = 8;
    std::atomic<int> respostas = 0;
    {
        // Gone before the server stops: it closes its connections.
        Sessao sessao(Sessao::Configuracao{.conexoesPorHost = juntas});
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    if (sessao.enviar({.url = url}).status == 200) ++respostas;
                }
            });
        }
    }
    contador.stop();
    escuta.join();

    EXPECT_EQ(respostas, 200);
    EXPECT_LE(portas.size(), juntas);
}

TEST_F(SessaoTeste, CorpoDaRespostaVaiAoDestinoEmPedacosComProgresso) {
    const std::string conteudo = FeskTestes::bytesAleatorios(3 * 1024 * 1024);
    const Sessao::Pedido pedido{.url = guardado(conteudo)};
    Sessao sessao;
    Pedacos destino;
    std::int64_t ultimo = 0;
    std::int64_t soma = 0;
    const auto resposta =
        sessao.enviar(pedido, destino, [&](std::int64_t total, std::int64_t delta) {
            EXPECT_EQ(total, ultimo + delta);
            ultimo = total;
            soma += delta;
        });
    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(resposta.cabecalho("Content-Length"), std::to_string(conteudo.size()));
    EXPECT_TRUE(resposta.corpo.empty());
    EXPECT_TRUE(destino.bytes == conteudo);
    EXPECT_GT(destino.quantos, 1);
    EXPECT_EQ(ultimo, static_cast<std::int64_t>(conteudo.size()));
    EXPECT_EQ(soma, ultimo);

    // An answer outside 2xx comes back with its status; its body goes to the destination too.
    servidor.programar({.rota = "get", .aPartirDe = 2, .status = 404, .corpo = "sumiu"});
    Pedacos doErro;
    EXPECT_EQ(sessao.enviar(pedido, doErro, {}).status, 404);
    EXPECT_EQ(doErro.bytes, "sumiu");

    // A destination that fails stops the transfer, and its own error is what comes out.
    Pedacos quebrado;
    quebrado.falhar = true;
    try {
        sessao.enviar(pedido, quebrado, {});
        FAIL() << "the destination's failure must end the transfer";
    } catch (const FalhaDeTransporte& falha) {
        FAIL() << "the transport's error hid the destination's: " << falha.what();
    } catch (const std::runtime_error& erro) {
        EXPECT_STREQ(erro.what(), "disco cheio");
    }
}
