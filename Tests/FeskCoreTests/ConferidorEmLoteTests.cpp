/*
 * Checks that requests to verify uploaded files are gathered into batches and that each caller
 * gets its own answer, error or cancellation. conferir blocks, so callers that must overlap run on
 * threads of their own, and waiting for the queue length after each start fixes their arrival
 * order. A fake clock can hold the delayed sends, which tells a batch sent because it is full from
 * one sent by the delay. The batches are read back from the requests the local service received,
 * and Retencao keeps a request there while a caller is cancelled.
 */
#include "FeskCore/ConferidorEmLote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "EsperarAte.h"
#include "FeskCore/Base/Tarefa.h"
#include "Retencao.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskCore;
using FeskTestes::esperarAte;
using Json = nlohmann::json;

namespace {

// One upload task asking `alvo` for a check, on a thread of its own; the test cancels it through
// `fonte` and reads its outcome once `saiu` is set.
struct Chamador {
    // The fixed md5 is that of the text abc, so a test that expects a good answer from the service
    // stores that content under the id first.
    Chamador(ConferidorEmLote& alvo, std::string id)
        : thread([this, &alvo, id = std::move(id)] {
              const Tarefa::Escopo escopo(fonte.get_token());
              try {
                  resposta = alvo.conferir({.id = id, .md5 = "900150983cd24fb0d6963f7d28e17f72"});
              } catch (const ConferenciaInterrompida&) {
                  // Tried before Cancelado, so a cancellation after the request was taken sets
                  // both flags, and one while it is still queued sets only cancelado.
                  cancelado = true;
                  interrompido = true;
              } catch (const Cancelado&) {
                  cancelado = true;
              }
              // Set last: a test that has seen it true may read the plain fields without a lock.
              saiu = true;
          }) {}
    // Waits for conferir to return, so a test has to answer, release or cancel the request before
    // this object goes out of scope.
    ~Chamador() { thread.join(); }
    Chamador(const Chamador&) = delete;
    Chamador& operator=(const Chamador&) = delete;

    std::stop_source fonte;
    std::optional<DriveAPI::Conferencia> resposta;
    bool cancelado = false;
    // Cancelled with its request taken for a send: the service may complete the file unheard.
    bool interrompido = false;
    std::atomic<bool> saiu = false;
    // Declared last because members are built in this order: the thread starts at once and uses
    // the fields above it.
    std::thread thread;
};

class ConferidorEmLoteTeste : public ::testing::Test {
protected:
    // The delayed sends wait in the fake clock until the test opens it.
    void segurarEnviosAtrasados() {
        // Has to be set before the first request, or its delay would not be held. liberado is
        // never set back, so after the release later delays return at once.
        tempo->aoDormir([this](double) {
            std::unique_lock lock(trava);
            aberto.wait(lock, [this] { return liberado; });
        });
    }
    void liberarEnviosAtrasados() {
        {
            std::lock_guard lock(trava);
            liberado = true;
        }
        aberto.notify_all();
    }

    // Starts one caller per id, each after the previous one is queued. Delayed sends are held,
    // so only a full queue is taken, by the send it starts at once.
    // `cheio`: the queue length at which `alvo` sends at once.
    void conferirEmOrdem(int n, ConferidorEmLote& alvo, std::size_t cheio) {
        for (int i = 0; i < n; ++i) {
            const std::size_t antes = respostas.size();
            chamadas.emplace_back([this, i, antes, &alvo] {
                const auto conferencia = alvo.conferir({.id = "f" + std::to_string(i)});
                std::lock_guard lock(trava);
                respostas[antes] = conferencia.ok;
            });
            respostas.emplace(antes, false);
            // A full queue is taken at once, so the expected length wraps: with `cheio` 25 it is
            // 24 after the 24th caller, 0 after the 25th and 1 after the 26th.
            esperarAte([&] { return alvo.pendentes() == static_cast<std::size_t>(i + 1) % cheio; });
        }
    }
    void conferirEmOrdem(int n) { conferirEmOrdem(n, conferidor, 25); }

    std::vector<std::vector<std::string>> lotes() {
        std::vector<std::vector<std::string>> saida;
        for (const auto& pedido : servico->pedidos("step:verify")) {
            auto& lote = saida.emplace_back();
            const Json corpo = Json::parse(pedido.corpo);
            for (const auto& arquivo : corpo["files"])
                lote.push_back(arquivo["id"]);
        }
        return saida;
    }

    void TearDown() override {
        // Runs after a failed assertion too. Held sends must go on before the joins, or their
        // callers would keep waiting, and a std::thread destroyed while joinable ends the process.
        liberarEnviosAtrasados();
        for (auto& chamada : chamadas)
            chamada.join();
    }

    FeskTestes::ComTempoFalso tempo;
    FeskTestes::ServicoLocal servico;
    ConferidorEmLote conferidor{servico.api()};
    std::mutex trava;
    std::condition_variable aberto;
    bool liberado = false;
    std::map<std::size_t, bool> respostas;
    std::vector<std::thread> chamadas;
};

}  // namespace

TEST_F(ConferidorEmLoteTeste, PedidoSozinhoSaiDepoisDaDemora) {
    const auto pasta = servico->criarPasta("p");
    const auto id = servico->guardar(pasta, "a.txt", "abc");
    const auto conferencia =
        conferidor.conferir({.id = id, .md5 = "900150983cd24fb0d6963f7d28e17f72"});
    EXPECT_EQ(conferencia.id, id);
    EXPECT_TRUE(conferencia.ok);
    EXPECT_EQ(tempo->esperas(), std::vector<double>{0.3});
    ASSERT_EQ(servico->pedidos("step:verify").size(), 1u);
    EXPECT_EQ(Json::parse(servico->pedidos("step:verify")[0].corpo)["files"],
              Json::parse(R"([{"id":")" + id + R"(","md5":"900150983cd24fb0d6963f7d28e17f72"}])"));
}

TEST_F(ConferidorEmLoteTeste, VinteECincoSaemJuntosNaHoraDoVigesimoQuinto) {
    // The ids f0, f1 and so on are not stored in the service, so the programmed verdict stands in
    // for a real check.
    servico->programar({.rota = "step:verify", .vezes = 0, .veredito = Json{{"ok", true}}});
    segurarEnviosAtrasados();
    conferirEmOrdem(25);
    // The clock is still held here, so this request can only come from the 25th caller filling the
    // queue.
    esperarAte([&] { return servico->pedidos("step:verify").size() == 1; });
    ASSERT_EQ(lotes().at(0).size(), 25u);
    liberarEnviosAtrasados();
    for (auto& chamada : chamadas)
        chamada.join();
    // A thread can be joined only once; clearing the list keeps TearDown from joining these again.
    chamadas.clear();
    // The delayed send of the first request found the queue empty and sent nothing.
    EXPECT_EQ(servico->pedidos("step:verify").size(), 1u);
    for (const auto& [i, ok] : respostas)
        EXPECT_TRUE(ok) << i;
}

TEST_F(ConferidorEmLoteTeste, QuandoTodosOsQuePodemEsperarEsperamOLoteSaiSemADemora) {
    servico->programar({.rota = "step:verify", .vezes = 0, .veredito = Json{{"ok", true}}});
    // This verifier is local to the test and ends before TearDown runs, so its callers have to be
    // joined in the test itself.
    ConferidorEmLote oito{servico.api(), 8};
    segurarEnviosAtrasados();
    conferirEmOrdem(8, oito, 8);
    esperarAte([&] { return servico->pedidos("step:verify").size() == 1; });
    ASSERT_EQ(lotes().at(0).size(), 8u);
    liberarEnviosAtrasados();
    for (auto& chamada : chamadas)
        chamada.join();
    chamadas.clear();
    EXPECT_EQ(servico->pedidos("step:verify").size(), 1u);
    for (const auto& [i, ok] : respostas)
        EXPECT_TRUE(ok) << i;
}

TEST_F(ConferidorEmLoteTeste, SessentaViramLotesDe25e25e10NaOrdemDeChegada) {
    servico->programar({.rota = "step:verify", .vezes = 0, .veredito = Json{{"ok", true}}});
    segurarEnviosAtrasados();
    conferirEmOrdem(60);
    liberarEnviosAtrasados();
    for (auto& chamada : chamadas)
        chamada.join();
    chamadas.clear();
    // Batches in flight together may reach the service in either order; each one is cut from
    // the queue in arrival order.
    auto recebidos = lotes();
    // Lists compare by their first differing id, so the batches fall into place by f0, f25 and
    // f50, the order in which esperados is built.
    std::sort(recebidos.begin(), recebidos.end());
    std::vector<std::vector<std::string>> esperados(3);
    for (int i = 0; i < 60; ++i)
        esperados[i / 25].push_back("f" + std::to_string(i));
    EXPECT_EQ(recebidos, esperados);
}

TEST_F(ConferidorEmLoteTeste, IdSemRespostaFalhaSoParaQuemPediu) {
    // The service answers twice for `a`, with different verdicts, once for an id nobody asked
    // about, and not at all for `b`.
    servico->programar({.rota = "step:verify",
                        .status = 200,
                        .corpo = R"({"results":[{"id":"a","ok":true},{"id":"a","ok":false},
                                                {"id":"outro","ok":false}]})"});
    segurarEnviosAtrasados();
    std::optional<DriveAPI::Conferencia> a1, a2;
    std::optional<std::string> erroB;
    std::thread pedeA1([&] { a1 = conferidor.conferir({.id = "a"}); });
    esperarAte([&] { return conferidor.pendentes() == 1; });
    std::thread pedeB([&] {
        try {
            conferidor.conferir({.id = "b"});
        } catch (const ErroDrive& erro) {
            erroB = erro.mensagem + "|" + std::to_string(erro.status);
        }
    });
    esperarAte([&] { return conferidor.pendentes() == 2; });
    std::thread pedeA2([&] { a2 = conferidor.conferir({.id = "a"}); });
    esperarAte([&] { return conferidor.pendentes() == 3; });
    liberarEnviosAtrasados();
    pedeA1.join();
    pedeB.join();
    pedeA2.join();
    ASSERT_EQ(lotes().size(), 1u);
    EXPECT_TRUE(a1->ok);
    EXPECT_TRUE(a2->ok);  // the same id twice gets the service's (first) answer for it
    // The reply itself was a 200, so this error is made on the client side, for one id, with 0 in
    // place of an HTTP status.
    EXPECT_EQ(erroB, "Arquivo não encontrado no fesk.drive|0");
}

TEST_F(ConferidorEmLoteTeste, FalhaDoLoteChegaATodosDoLote) {
    servico->programar({.rota = "step:verify", .status = 400, .corpo = R"({"error":"lote ruim"})"});
    segurarEnviosAtrasados();
    std::vector<std::string> erros(3);
    std::vector<std::thread> pedidos;
    for (int i = 0; i < 3; ++i) {
        // i is copied because the loop goes on while the thread runs; each thread writes its own
        // slot of erros, so no lock is needed.
        pedidos.emplace_back([&, i] {
            try {
                conferidor.conferir({.id = std::to_string(i)});
            } catch (const ErroDrive& erro) {
                erros[i] = erro.mensagem;
            }
        });
    }
    esperarAte([&] { return conferidor.pendentes() == 3; });
    liberarEnviosAtrasados();
    for (auto& pedido : pedidos)
        pedido.join();
    EXPECT_EQ(erros, (std::vector<std::string>(3, "lote ruim")));
    // The next batch is not affected.
    servico->programar({.rota = "step:verify", .aPartirDe = 2, .veredito = Json{{"ok", true}}});
    EXPECT_TRUE(conferidor.conferir({.id = "9"}).ok);
}

TEST_F(ConferidorEmLoteTeste, CanceladoNaFilaSaiNaHoraESeuPedidoNaoVai) {
    segurarEnviosAtrasados();
    {
        Chamador a(conferidor, "a");
        esperarAte([&] { return conferidor.pendentes() == 1; });
        a.fonte.request_stop();
        // The delayed send is still held, so a caller that leaves now did not wait for it.
        esperarAte([&] { return a.saiu.load(); });
        EXPECT_TRUE(a.cancelado);
        EXPECT_FALSE(a.interrompido) << "nothing went to the service";
        EXPECT_EQ(conferidor.pendentes(), 0u);
    }
    liberarEnviosAtrasados();
    const auto id = servico->guardar(servico->criarPasta("p"), "b.txt", "abc");
    EXPECT_TRUE(conferidor.conferir({.id = id, .md5 = "900150983cd24fb0d6963f7d28e17f72"}).ok);
    // Only the second request arrived: `a` was taken out of the queue, not just ignored when its
    // answer came.
    EXPECT_EQ(lotes(), std::vector<std::vector<std::string>>{{id}});
}

TEST_F(ConferidorEmLoteTeste, CanceladoComOLoteNoServicoSaiNaHoraEOPedidoEAbortado) {
    auto proprio = std::make_unique<ConferidorEmLote>(servico.api());
    FeskTestes::Retencao retencao(*servico, "step:verify");
    {
        Chamador a(*proprio, "a");
        esperarAte([&] { return retencao.segurados() == 1; });
        a.fonte.request_stop();
        esperarAte([&] { return a.saiu.load(); });
        EXPECT_TRUE(a.interrompido) << "the service may yet complete the file";
    }
    // The send let go of its request: the verifier ends while the service still holds it.
    std::atomic<bool> terminou = false;
    // Ends on a thread of its own, so a destructor that waited for the service would not block the
    // test at this point, before retencao lets go.
    std::thread fim([&] {
        proprio.reset();
        terminou = true;
    });
    esperarAte([&] { return terminou.load(); });
    EXPECT_EQ(retencao.segurados(), 1);
    retencao.soltar();
    fim.join();
}

TEST_F(ConferidorEmLoteTeste, LoteComUmCanceladoSegueServindoQuemFicou) {
    const auto pasta = servico->criarPasta("p");
    const auto a = servico->guardar(pasta, "a.txt", "abc");
    const auto b = servico->guardar(pasta, "b.txt", "abc");
    segurarEnviosAtrasados();
    Chamador cancelado(conferidor, a);
    esperarAte([&] { return conferidor.pendentes() == 1; });
    Chamador fica(conferidor, b);
    esperarAte([&] { return conferidor.pendentes() == 2; });
    // Set up while the delayed send is still held, so the batch cannot get past the service before
    // the hold is in place.
    FeskTestes::Retencao retencao(*servico, "step:verify");
    liberarEnviosAtrasados();
    esperarAte([&] { return retencao.segurados() == 1; });
    cancelado.fonte.request_stop();
    esperarAte([&] { return cancelado.saiu.load(); });
    EXPECT_TRUE(cancelado.interrompido);
    retencao.soltar();
    esperarAte([&] { return fica.saiu.load(); });
    ASSERT_TRUE(fica.resposta);
    EXPECT_TRUE(fica.resposta->ok);
    // Both ids in one batch, once: the cancellation neither aborted the request nor had it sent
    // again for `b` alone.
    EXPECT_EQ(lotes(), (std::vector<std::vector<std::string>>{{a, b}}));
}
