/*
 * Scripts faults into the server of the fixture and checks both what the client gets and what the
 * server keeps. A fault names a route and the window of that route's calls it covers, and then
 * replaces, delays, holds, cuts or spoils the answer. The order of calls matters in every test,
 * since each call moves its route's count on and only clearing the faults starts the counts again.
 * Calls that are to be held run on threads of their own, and the test waits for the server to
 * report them as held before it goes on.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "ClienteDeTeste.h"
#include "Controle.h"
#include "EsperarAte.h"

namespace DriveLocalTestes {
namespace {

using DriveLocal::Falha;
using nlohmann::json;

class Falhas : public ComServidor {
protected:
    // Seconds taken by the call.
    template <typename Acao>
    static double cronometrar(Acao acao) {
        // This clock does not move when the system time is changed, so the span stays right.
        auto inicio = std::chrono::steady_clock::now();
        acao();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    }
};

TEST_F(Falhas, StatusAndBodyReplaceTheAnswerAndTheStepHasNoEffect) {
    struct Caso {
        Falha falha;
        int status;
        std::string corpo;
    };
    // The cases also show what is filled in: a status alone brings a stock JSON error,
    // semCorpoDeErro leaves the body empty, and a body alone keeps status 200.
    for (const Caso& caso : std::vector<Caso>{
             {{.rota = "step:folder", .status = 503}, 503, R"({"error":"falha programada"})"},
             {{.rota = "step:folder", .status = 401, .semCorpoDeErro = true}, 401, ""},
             {{.rota = "step:folder", .status = 404, .corpo = "<html>"}, 404, "<html>"},
             {{.rota = "step:folder", .corpo = R"({"name":"sem id"})"},
              200,
              R"({"name":"sem id"})"},
         }) {
        // Clearing also restarts the route's count. Without it the second case's call would be
        // number 2, outside the window of a fault for the first call.
        servidor->limparFalhas();
        servidor->programar(caso.falha);
        Resposta resposta = cliente->passo({{"step", "folder"}, {"name", "Fotos"}});
        EXPECT_EQ(resposta.status, caso.status);
        EXPECT_EQ(resposta.corpo, caso.corpo);
    }
    // None of the four calls made a folder, not even the one answered with 200.
    EXPECT_EQ(ok({{"step", "index"}})["backups"], json::array());
}

TEST_F(Falhas, RedirectAndHugeBodyReplaceTheAnswer) {
    const auto redirecionar = DriveLocal::falhaDeJson(
        {{"rota", "step:folder"}, {"status", 307}, {"redirecionar", "/outro/api/qv/drive"}});
    EXPECT_EQ(redirecionar.redirecionar, "/outro/api/qv/drive");
    servidor->programar(redirecionar);
    Resposta resposta = cliente->passo({{"step", "folder"}, {"name", "Fotos"}});
    // The client does not follow redirects by default, so the 307 and its location can be checked
    // here.
    EXPECT_EQ(resposta.status, 307);
    EXPECT_EQ(resposta.cabecalhos["location"], "/outro/api/qv/drive");
    EXPECT_EQ(resposta.corpo, "");

    const auto enorme = DriveLocal::falhaDeJson({{"rota", "me"}, {"corpoEnorme", 300000}});
    EXPECT_EQ(enorme.corpoEnorme, 300000);
    servidor->programar(enorme);
    resposta = cliente->obter("/api/qv/me", "fsk_chave-de-teste");
    EXPECT_EQ(resposta.status, 200);
    // No length comes with this body, so the client learns its size only by reading to the end of
    // it.
    EXPECT_EQ(resposta.corpo, std::string(300000, '['));
    EXPECT_EQ(resposta.cabecalhos.count("content-length"), 0u) << "no end announced";
    EXPECT_EQ(servidor->bytesDeCorposEnormes(), 300000);

    // A body taken from a file, larger than one read from disk.
    const std::string grande = R"({"files":[)" + std::string(600000, ' ') + "]}";
    const auto arquivo = pasta.caminho() / "resposta.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server has to read it.
    std::ofstream(arquivo, std::ios::binary) << grande;
    const auto doArquivo =
        DriveLocal::falhaDeJson({{"rota", "step:inventory"}, {"corpoDoArquivo", arquivo.string()}});
    EXPECT_EQ(doArquivo.corpoDoArquivo, arquivo);
    servidor->programar(doArquivo);
    // There is no folder "x"; the answer is 200 all the same, because the fault takes the place of
    // the step.
    resposta = cliente->passo({{"step", "inventory"}, {"folderId", "x"}, {"prefix", ""}});
    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(resposta.corpo, grande);

    EXPECT_EQ(ok({{"step", "index"}})["backups"], json::array()) << "no folder was made";
}

TEST_F(Falhas, AppliesToItsWindowOfCallsOfItsRouteOnly) {
    // aPartirDe is the first call covered, counted from 1 for each route, and vezes the number of
    // calls, with 0 for no end. So this fault covers space calls 2 and 3, the next one covers "me"
    // from call 3 on, and the last covers every space call.
    servidor->programar({.rota = "step:space", .aPartirDe = 2, .vezes = 2, .status = 500});
    servidor->programar({.rota = "me", .aPartirDe = 3, .vezes = 0, .status = 502});
    servidor->programar({.rota = "step:space", .aPartirDe = 1, .vezes = 0, .status = 418});
    auto espaco = [&] { return cliente->passo({{"step", "space"}}).status; };
    auto conta = [&] { return cliente->obter("/api/qv/me", "fsk_chave-de-teste").status; };

    EXPECT_EQ(conta(), 200);
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i)
        statuses.push_back(espaco());
    // The first fault wins where both apply.
    EXPECT_THAT(statuses, ::testing::ElementsAre(418, 500, 500, 418, 418));
    // Still 200: the five space calls in between do not count for "me", which is at its second
    // call here and reaches the fault at its third.
    EXPECT_EQ(conta(), 200);
    EXPECT_EQ(conta(), 502);
    EXPECT_EQ(conta(), 502);

    servidor->limparFalhas();
    EXPECT_EQ(espaco(), 200);
    servidor->programar({.rota = "step:space", .aPartirDe = 1, .status = 500});
    // The call just before was already number 1, so a fault for the first call comes too late and
    // this one is number 2.
    EXPECT_EQ(espaco(), 200) << "counts go on after a fault is added";
    servidor->limparFalhas();
    servidor->programar({.rota = "step:space", .aPartirDe = 1, .status = 500});
    EXPECT_EQ(espaco(), 500) << "clearing restarts the counts";
}

TEST_F(Falhas, DroppedConnectionGivesNoAnswerAndTheNextCallWorks) {
    std::string pastaId = novaPasta();
    // Both transfer addresses are fetched before any fault is set, so that the loop makes only the
    // calls under test.
    std::string envio = registrar(pastaId, {{{"path", "vazio"}, {"size", 0}}})[0]["url"];
    // Put straight into the server, because an upload by the client would use up the first "put"
    // call, which the fault in the loop is meant for.
    servidor->guardar(pastaId, "guardado-vazio", "");
    std::string baixar =
        ok({{"step", "download"}, {"folderId", pastaId}, {"offset", 0}})["files"][0]["url"];
    struct Caso {
        std::string rota;
        std::function<Resposta()> chamar;
    };
    for (const Caso& caso : std::vector<Caso>{
             {"step:space",
              [&] {
                  return cliente->passo({{"step", "space"}});
              }},
             {"me", [&] { return cliente->obter("/api/qv/me", "fsk_chave-de-teste"); }},
             {"put", [&] { return cliente->enviar(envio, ""); }},
             {"get", [&] { return cliente->obter(baixar); }},
         }) {
        servidor->programar({.rota = caso.rota, .derrubar = true});
        // The first call falls in the fault's window of one and gets no answer; the second is past
        // it and shows that the route still works.
        EXPECT_EQ(caso.chamar().status, 0) << caso.rota;
        EXPECT_EQ(caso.chamar().status, 200) << caso.rota;
    }
}

TEST_F(Falhas, DelayHoldsTheAnswer) {
    servidor->programar({.rota = "step:space", .demora = 0.3});
    int status = 0;
    // Only a lower bound is checked, as a busy machine can make the call slower but not faster
    // than the delay.
    EXPECT_GE(cronometrar([&] { status = cliente->passo({{"step", "space"}}).status; }), 0.3);
    EXPECT_EQ(status, 200);
}

TEST_F(Falhas, AHeldCallIsAnsweredOnlyOnceReleasedAndTheServerGoingDownLetsItGo) {
    servidor->programar({.rota = "step:folder", .status = 503, .segurar = true});
    // Neither an HTTP status nor the 0 of a failed call, so it shows that the call has not
    // returned. It is atomic because another thread writes it.
    std::atomic<int> status = -1;
    std::thread chamada([&] {
        status = cliente->passo({{"step", "folder"}, {"name", "Fotos"}}).status;
    });
    // Once the server counts the call as held, the -1 checked next comes from the hold and not
    // from a call still on its way.
    FeskTestes::esperarAte([&] { return servidor->segurados() == 1; });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(cliente->passo({{"step", "space"}}).status, 200) << "other calls go on meanwhile";
    servidor->soltar();
    chamada.join();
    EXPECT_EQ(status, 503) << "the rest of the fault applies after the hold";
    EXPECT_EQ(servidor->segurados(), 0);
    EXPECT_EQ(cliente->passo({{"step", "folder"}, {"name", "Fotos"}}).status, 200)
        << "only the fault's own calls are held";

    // The check made during the hold was the first space call, so the one to hold now is the
    // second.
    servidor->programar({.rota = "step:space", .aPartirDe = 2, .segurar = true});
    // The status is not looked at, since the server goes down while this call is waiting.
    std::thread presa([&] { cliente->passo({{"step", "space"}}); });
    FeskTestes::esperarAte([&] { return servidor->segurados() == 1; });
    // Well below the longest hold: the server going down let the call go.
    EXPECT_LT(cronometrar([&] { servidor.reset(); }), 30);
    presa.join();
}

TEST_F(Falhas, ReleasingARouteLetsOnlyItsHeldCallsGoAndItsFaultHoldsTheNextCallUntilDropped) {
    // With vezes at 0 every folder call is held, while the space fault below holds only the first
    // call of its route.
    servidor->programar({.rota = "step:folder", .vezes = 0, .segurar = true});
    servidor->programar({.rota = "step:space", .segurar = true});
    std::atomic<int> pastas = 0;
    std::atomic<int> espaco = -1;
    auto criarPasta = [&] {
        // Counts answered calls only, so a held call adds nothing until it is let go.
        if (cliente->passo({{"step", "folder"}, {"name", "Fotos"}}).status == 200) ++pastas;
    };
    std::thread primeira(criarPasta);
    std::thread conta([&] { espaco = cliente->passo({{"step", "space"}}).status; });
    // Both calls must be held before the counts by route mean anything, since the threads may
    // arrive in either order.
    FeskTestes::esperarAte([&] { return servidor->segurados() == 2; });
    EXPECT_EQ(servidor->segurados("step:folder"), 1);
    EXPECT_EQ(servidor->segurados("step:space"), 1);
    EXPECT_EQ(servidor->segurados("step:index"), 0);

    servidor->soltar("step:folder");
    primeira.join();
    EXPECT_EQ(pastas, 1);
    EXPECT_EQ(servidor->segurados("step:space"), 1) << "another route's call stays held";
    EXPECT_EQ(espaco, -1);

    // soltar frees the calls held at that moment but leaves the fault in force, so this new call
    // is held like the first.
    std::thread segunda(criarPasta);
    FeskTestes::esperarAte([&] { return servidor->segurados("step:folder") == 1; });
    EXPECT_EQ(pastas, 1);

    servidor->soltar();
    segunda.join();
    conta.join();
    EXPECT_EQ(pastas, 2);
    EXPECT_EQ(espaco, 200);
    EXPECT_EQ(servidor->segurados(), 0);

    // Dropping the route's hold lets its held call go and holds no later one.
    std::thread terceira(criarPasta);
    FeskTestes::esperarAte([&] { return servidor->segurados("step:folder") == 1; });
    servidor->largar("step:folder");
    terceira.join();
    std::thread quarta(criarPasta);
    // The count can reach 4 only if all four threads got their answer, the last of them without
    // any release.
    EXPECT_TRUE(FeskTestes::ate([&] { return pastas == 4; }, 20000)) << "the fourth call was held";
    quarta.join();
}

TEST_F(Falhas, ArrivalHookRunsBeforeTheAnswerOnlyForItsCalls) {
    std::string pastaId = novaPasta();
    enviarInteiro(pastaId, "a", "aaa");
    enviarInteiro(pastaId, "b", "bbb");
    // Runs on a server thread: it shares only an atomic with the test.
    std::atomic<int> chamadas = 0;
    // Removing "a" inside the hook makes the order visible: if the answer were put together before
    // the hook ran, the second listing would still show "a".
    servidor->programar({.rota = "step:inventory",
                         .aPartirDe = 2,
                         .aoChegar = [&chamadas, servidor = servidor.get(), pastaId] {
                             ++chamadas;
                             servidor->remover(pastaId, "a");
                         }});
    auto caminhos = [&] {
        const json inventario = ok({{"step", "inventory"}, {"folderId", pastaId}, {"prefix", ""}});
        std::vector<std::string> saida;
        for (const auto& arquivo : inventario["files"])
            saida.push_back(arquivo["path"]);
        return saida;
    };

    EXPECT_THAT(caminhos(), ::testing::ElementsAre("a", "b"));
    EXPECT_EQ(chamadas, 0);
    EXPECT_THAT(caminhos(), ::testing::ElementsAre("b")) << "the answer follows the hook";
    EXPECT_EQ(chamadas, 1);
    // Puts "a" back, so a hook that ran again would show as a missing file in the third listing.
    enviarInteiro(pastaId, "a", "aaa");
    EXPECT_THAT(caminhos(), ::testing::ElementsAre("a", "b"));
    EXPECT_EQ(chamadas, 1);
}

TEST_F(Falhas, PutAnswersTheScriptedETagButStoresTheBody) {
    std::string pastaId = novaPasta();
    json registros =
        registrar(pastaId, {{{"path", "a"}, {"size", 3}}, {{"path", "b"}, {"size", 3}}});
    // One fault for each of the two uploads: the first gets a wrong ETag, and the empty one in the
    // second leaves the header out.
    servidor->programar({.rota = "put", .etag = "\"ABC\""});
    servidor->programar({.rota = "put", .aPartirDe = 2, .etag = ""});
    Resposta errada = cliente->enviar(registros[0]["url"], "aaa");
    Resposta sem = cliente->enviar(registros[1]["url"], "bbb");
    EXPECT_EQ(errada.status, 200);
    EXPECT_EQ(errada.cabecalhos["etag"], "\"ABC\"");
    EXPECT_EQ(sem.status, 200);
    EXPECT_FALSE(sem.cabecalhos.contains("etag"));
    // The digests sent here are those of the real contents, so two good verdicts show that both
    // bodies were stored whole whatever the ETag said.
    json resultados = ok({{"step", "verify"},
                          {"files",
                           {{{"id", registros[0]["id"]}, {"md5", md5("aaa")}},
                            {{"id", registros[1]["id"]}, {"md5", md5("bbb")}}}}})["results"];
    EXPECT_EQ(resultados[0]["ok"], true);
    EXPECT_EQ(resultados[1]["ok"], true);
}

TEST_F(Falhas, PutCutMidBodyOrRefusedStoresNothing) {
    std::string pastaId = novaPasta();
    // 4 << 20 is 4194304 bytes, enough for the connection to be cut while the body is still on its
    // way.
    std::string conteudo = bytesDeTeste(4 << 20);
    json registro = registrar(pastaId, {{{"path", "a"}, {"size", conteudo.size()}}})[0];
    servidor->programar({.rota = "put", .derrubar = true});
    servidor->programar({.rota = "put", .aPartirDe = 2, .status = 503});

    EXPECT_EQ(cliente->enviar(registro["url"], conteudo).status, 0);
    // The server notes what arrived once its side of the cut is done, which may come after the
    // client saw the connection go.
    FeskTestes::esperarAte([&] { return servidor->pedidos("put")[0].bytesDoCorpo > 0; });
    std::int64_t recebidos = servidor->pedidos("put")[0].bytesDoCorpo;
    EXPECT_LT(recebidos, static_cast<std::int64_t>(conteudo.size()));
    EXPECT_EQ(cliente->enviar(registro["url"], conteudo).status, 503);
    // The log shows bytes arriving before the cut, yet neither the cut upload nor the refused one
    // adds to this total.
    EXPECT_EQ(servidor->bytesRecebidos(), 0);

    json resultado =
        ok({{"step", "verify"},
            {"files", {{{"id", registro["id"]}, {"md5", md5(conteudo)}}}}})["results"][0];
    // With nothing stored there is nothing to verify, but the address remains usable: the third
    // upload is past both faults and succeeds.
    EXPECT_EQ(resultado["ok"], false);
    EXPECT_EQ(cliente->enviar(registro["url"], conteudo).status, 200);
}

TEST_F(Falhas, GetCanBeCorruptedCutOrSlowed) {
    std::string pastaId = novaPasta();
    std::string conteudo = bytesDeTeste(20000);
    servidor->guardar(pastaId, "a", conteudo);
    std::string url =
        ok({{"step", "download"}, {"folderId", pastaId}, {"offset", 0}})["files"][0]["url"];

    // The three faults take gets 1, 2 and 3 in turn, as the count goes on through the test. The
    // fourth get meets none of them.
    servidor->programar({.rota = "get", .corromper = true});
    Resposta corrompida = cliente->obter(url);
    ASSERT_EQ(corrompida.corpo.size(), conteudo.size());
    // The length is unchanged and a single byte differs, so a client that checks only the size
    // would not notice.
    int diferentes = 0;
    for (std::size_t i = 0; i < conteudo.size(); ++i)
        diferentes += corrompida.corpo[i] != conteudo[i];
    EXPECT_EQ(diferentes, 1);

    servidor->programar({.rota = "get", .aPartirDe = 2, .derrubar = true});
    EXPECT_EQ(cliente->obter(url).status, 0);

    servidor->programar({.rota = "get", .aPartirDe = 3, .bytesPorSegundo = 50000});
    Resposta lenta;
    // 20000 bytes at 50000 a second take 0.4 seconds; the bound leaves 0.05 for the way the
    // sending is paced.
    EXPECT_GE(cronometrar([&] { lenta = cliente->obter(url); }), 0.35);
    EXPECT_EQ(lenta.corpo, conteudo);
    EXPECT_EQ(cliente->obter(url).corpo, conteudo);
}

TEST_F(Falhas, VerdictReplacesTheResultsWithoutCompletingTheFile) {
    std::string pastaId = novaPasta();
    json registro = registrar(pastaId, {{{"path", "a"}, {"size", 3}}})[0];
    ASSERT_EQ(cliente->enviar(registro["url"], "abc").status, 200);
    std::string id = registro["id"];
    json pedido = {{"step", "verify"}, {"files", {{{"id", id}, {"md5", md5("abc")}}}}};
    struct Caso {
        json veredito;
        json results;
    };
    // A verdict is put into an entry with the file's id, with "ok" false if it gives none. A null
    // verdict leaves the results empty.
    for (const Caso& caso : std::vector<Caso>{
             {{{"redo", {2}}}, {{{"id", id}, {"ok", false}, {"redo", {2}}}}},
             {{{"redo", "restart"}}, {{{"id", id}, {"ok", false}, {"redo", "restart"}}}},
             {{{"ok", true}}, {{{"id", id}, {"ok", true}}}},
             {json(nullptr), json::array()},
         }) {
        servidor->limparFalhas();
        servidor->programar({.rota = "step:verify", .veredito = caso.veredito});
        EXPECT_EQ(ok(pedido)["results"], caso.results) << caso.veredito.dump();
        // The file was sent whole, yet it stays "uploading" even where the answer said ok: the
        // scripted verdict stands in for the verification itself.
        EXPECT_EQ(servidor->arquivo(pastaId, "a")->status, "uploading");
    }
    // The last fault covered one call, so this one is really verified, against the content sent
    // before the loop.
    EXPECT_EQ(ok(pedido)["results"][0]["ok"], true);
}

TEST_F(Falhas, RequestsAreRecordedWithBodiesAnswersAndLowerCasedHeaders) {
    json corpo = {{"step", "folder"}, {"name", "Fotos"}, {"remoteId", "drive:x"}};
    servidor->programar({.rota = "step:folder", .status = 500});
    // The first folder call meets the fault under a prefixed path; the second takes the plain path
    // and makes the folder.
    const Resposta programada = cliente->passo(corpo, "/x");
    const Resposta pasta = cliente->passo(corpo);
    // Sent without a key, and recorded all the same.
    cliente->obter("/api/qv/me");
    const Resposta ruim = cliente->postar("/api/qv/drive", "nada disso", "fsk_chave-de-teste");

    EXPECT_EQ(servidor->quantosPedidos(), 4u);
    auto todos = servidor->pedidos();
    ASSERT_EQ(todos.size(), 4u);
    // Every step's answer as the client got it, a fault's own included; none for the others.
    EXPECT_EQ(todos[0].resposta, programada.corpo);
    EXPECT_EQ(todos[1].resposta, pasta.corpo);
    EXPECT_TRUE(json::parse(pasta.corpo).contains("folderId")) << pasta.corpo;
    EXPECT_EQ(todos[2].resposta, "");
    EXPECT_EQ(todos[3].resposta, ruim.corpo);
    EXPECT_EQ(todos[0].rota, "step:folder");
    EXPECT_EQ(todos[0].caminho, "/x/api/qv/drive");
    EXPECT_EQ(todos[0].metodo, "POST");
    EXPECT_EQ(json::parse(todos[0].corpo), corpo);
    EXPECT_EQ(todos[0].cabecalhos.at("authorization"), "Bearer fsk_chave-de-teste");
    EXPECT_EQ(todos[0].cabecalhos.at("content-type"), "application/json");
    EXPECT_EQ(todos[2].rota, "me");
    EXPECT_FALSE(todos[2].cabecalhos.contains("authorization"));
    for (const auto& [nome, valor] : todos[2].cabecalhos) {
        EXPECT_THAT(nome, ::testing::Not(::testing::HasSubstr("_"))) << "not sent by the client";
    }
    // A body that is not JSON names no step, so nothing follows the colon in its route.
    EXPECT_EQ(todos[3].rota, "step:");
    EXPECT_EQ(todos[3].corpo, "nada disso");
    // The route does not depend on the path's prefix, so both folder calls are found under it, the
    // faulted one included.
    EXPECT_EQ(servidor->pedidos("step:folder").size(), 2u);

    servidor->limparPedidos();
    EXPECT_TRUE(servidor->pedidos().empty());
    EXPECT_EQ(servidor->quantosPedidos(), 0u);
}

}  // namespace
}  // namespace DriveLocalTestes
