#include <gmock/gmock.h>

#include <fstream>
#include <future>
#include <thread>

#include <httplib.h>

#include "ClienteDeTeste.h"
#include "EsperarAte.h"

namespace DriveLocalTestes {
namespace {

using nlohmann::json;

class Armazem : public ComServidor {};

TEST_F(Armazem, PutStoresTheBodyAndAnswersItsMd5AsETag) {
    std::string pastaId = novaPasta();
    std::string conteudo = bytesDeTeste(6 << 20);
    json registro = registrar(pastaId, {{{"path", "video.mp4"}, {"size", conteudo.size()}}})[0];

    Resposta envio = cliente->enviar(registro["url"], conteudo);
    EXPECT_EQ(envio.status, 200);
    EXPECT_EQ(envio.cabecalhos["etag"], "\"" + md5(conteudo) + "\"");
    EXPECT_EQ(servidor->bytesRecebidos(), static_cast<std::int64_t>(conteudo.size()));
    auto pedidos = servidor->pedidos("put");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "PUT");
    EXPECT_EQ(pedidos[0].bytesDoCorpo, static_cast<std::int64_t>(conteudo.size()));
    EXPECT_EQ(pedidos[0].corpo, "");

    ok({{"step", "verify"}, {"files", {{{"id", registro["id"]}, {"md5", md5(conteudo)}}}}});
    EXPECT_EQ(servidor->conteudo(pastaId, "video.mp4"), conteudo);
}

TEST_F(Armazem, UnknownTokensAreRefusedLikeExpiredAddresses) {
    std::string token(32, 'a');
    for (const Resposta& resposta :
         {cliente->enviar("/armazem/" + token, "x"), cliente->obter("/baixar/" + token)}) {
        EXPECT_EQ(resposta.status, 403);
        EXPECT_TRUE(resposta.json()["error"].is_string());
    }
}

TEST_F(Armazem, ManyParallelUploadsAreServedTogether) {
    std::string pastaId = novaPasta();
    constexpr int arquivos = 24;
    json files = json::array();
    for (int i = 0; i < arquivos; ++i) {
        files.push_back({{"path", "f" + std::to_string(i)}, {"size", 300000 + i}});
    }
    json registros = registrar(pastaId, files);
    std::vector<Resposta> respostas(arquivos);
    std::vector<std::thread> threads;
    for (int i = 0; i < arquivos; ++i) {
        threads.emplace_back([&, i] {
            respostas[i] = cliente->enviar(registros[i]["url"], bytesDeTeste(300000 + i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    json conferencias = json::array();
    for (int i = 0; i < arquivos; ++i) {
        std::string hex = md5(bytesDeTeste(300000 + i));
        EXPECT_EQ(respostas[i].cabecalhos["etag"], "\"" + hex + "\"");
        conferencias.push_back({{"id", registros[i]["id"]}, {"md5", hex}});
    }
    json resultados = ok({{"step", "verify"}, {"files", conferencias}})["results"];
    for (const auto& resultado : resultados) {
        EXPECT_EQ(resultado["ok"], true);
    }
}

TEST_F(Armazem, DataSurvivesARestartOnTheSamePortAndANewServer) {
    std::string pastaId = novaPasta("Casa");
    std::string conteudo = bytesDeTeste(3000);
    enviarInteiro(pastaId, "pronto.txt", "pronto");
    json multi = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 3000}}}, 1)[0];
    ASSERT_EQ(cliente->enviar(multi["partUrls"][0]["url"], conteudo.substr(0, 1024)).status, 200);
    std::string versao = servidor->versao();
    std::string base = servidor->base();
    std::ofstream(configuracao.pasta / "objetos" / "sobra.parcial") << "restos";

    servidor->reiniciar();
    EXPECT_EQ(servidor->base(), base);
    EXPECT_EQ(servidor->versao(), versao);
    EXPECT_FALSE(std::filesystem::exists(configuracao.pasta / "objetos" / "sobra.parcial"));
    EXPECT_EQ(cliente->enviar(multi["partUrls"][1]["url"], conteudo.substr(1024, 1024)).status,
              403);

    servidor.reset();
    servidor = std::make_unique<DriveLocal::Servidor>(configuracao);
    cliente = std::make_unique<Cliente>(servidor->base(), "fsk_chave-de-teste");
    EXPECT_EQ(ok({{"step", "index"}, {"version", versao}})["same"], true);
    json retomada = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 3000}}}, 1)[0];
    EXPECT_EQ(retomada["id"], multi["id"]);
    EXPECT_EQ(retomada["done"],
              json({{{"n", 1}, {"etag", md5(conteudo.substr(0, 1024))}, {"size", 1024}}}));
    json pagina = ok({{"step", "download"}, {"folderId", pastaId}, {"offset", 0}, {"limit", 10}});
    ASSERT_EQ(pagina["files"].size(), 1u);
    EXPECT_EQ(cliente->obter(pagina["files"][0]["url"]).corpo, "pronto");
}

TEST_F(Armazem, ABodyTheClientCutsShortIsNotStored) {
    std::string pastaId = novaPasta();
    std::string conteudo = bytesDeTeste(4096);
    json multi = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 4096}}}, 1)[0];
    std::string endereco = multi["partUrls"][0]["url"];
    std::size_t metade = 512;

    httplib::Client http("127.0.0.1", servidor->porta());
    auto resposta = http.Put(
        endereco.substr(endereco.find("/armazem/")), 1024,
        [&](std::size_t posicao, std::size_t, httplib::DataSink& sink) {
            if (posicao >= metade) return false;
            return sink.write(conteudo.data() + posicao, metade - posicao);
        },
        "application/octet-stream");
    EXPECT_FALSE(resposta);
    FeskTestes::esperarAte([&] {
        auto puts = servidor->pedidos("put");
        return !puts.empty() && puts[0].bytesDoCorpo > 0;
    });
    // Going down waits for every request under way and writes the state.
    servidor->reiniciar();

    EXPECT_EQ(servidor->bytesRecebidos(), 0);
    json retomada = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 4096}}}, 1)[0];
    EXPECT_EQ(retomada["id"], multi["id"]);
    EXPECT_EQ(retomada["done"], json::array());
}

TEST_F(Armazem, GoingDownCutsIdleKeptAliveConnections) {
    httplib::Client http("127.0.0.1", servidor->porta());
    http.set_keep_alive(true);
    ASSERT_TRUE(http.Get("/api/qv/me"));
    auto parada = std::async(std::launch::async, [this] { servidor->reiniciar(); });
    EXPECT_EQ(parada.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    parada.get();
    EXPECT_EQ(cliente->obter("/api/qv/me", "fsk_chave-de-teste").status, 200);
}

class ArmazemSumidouro : public ComServidor {
protected:
    ArmazemSumidouro() : ComServidor({.sumidouro = true}) {}
};

TEST_F(ArmazemSumidouro, KeepsOnlySizesAndChecksums) {
    std::string pastaId = novaPasta();
    std::string conteudo = bytesDeTeste(100000);
    json registro = registrar(pastaId, {{{"path", "a.bin"}, {"size", conteudo.size()}}})[0];
    Resposta envio = cliente->enviar(registro["url"], conteudo);
    EXPECT_EQ(envio.cabecalhos["etag"], "\"" + md5(conteudo) + "\"");
    EXPECT_EQ(servidor->bytesRecebidos(), 100000);
    json resultado =
        ok({{"step", "verify"},
            {"files", {{{"id", registro["id"]}, {"md5", md5(conteudo)}}}}})["results"][0];
    EXPECT_EQ(resultado["ok"], true);
    EXPECT_EQ(servidor->arquivo(pastaId, "a.bin")->checksum, md5(conteudo));
    EXPECT_TRUE(std::filesystem::is_empty(configuracao.pasta / "objetos"));
    EXPECT_EQ(servidor->conteudo(pastaId, "a.bin"), std::nullopt);
    json pagina = ok({{"step", "download"}, {"folderId", pastaId}, {"offset", 0}, {"limit", 10}});
    EXPECT_EQ(cliente->obter(pagina["files"][0]["url"]).status, 410);
}

class Downloads : public ComServidor {
protected:
    Downloads() : ComServidor({.pastaDeDownloads = "downloads"}) {
        manifesto = R"({"versao": "1.2.0", "url": "fesk.notch.zip"})";
        pasta.escrever("downloads/fesk.notch.json", manifesto);
        pasta.escrever("downloads/fesk.notch.zip", bytesDeTeste(70000));
        pasta.escrever("segredo.txt", "fora");
    }
    std::string manifesto;
};

TEST_F(Downloads, ServesTheManifestAndTheArchiveBesideItOnly) {
    for (const std::string prefixo : {"", "/x"}) {
        Resposta json = cliente->obter(prefixo + "/downloads/fesk.notch.json");
        EXPECT_EQ(json.status, 200);
        EXPECT_EQ(json.corpo, manifesto);
        EXPECT_EQ(json.cabecalhos["content-type"], "application/json");
    }
    EXPECT_EQ(cliente->obter("/downloads/fesk.notch.zip").corpo, bytesDeTeste(70000));
    for (const std::string fora : {"/downloads/nada.zip", "/downloads/..%2Fsegredo.txt",
                                   "/downloads/%2E%2E", "/downloads/../segredo.txt"}) {
        Resposta resposta = cliente->obter(fora);
        EXPECT_EQ(resposta.status, 404) << fora;
        EXPECT_NE(resposta.corpo, "fora");
    }
}

TEST_F(Armazem, DownloadsAnswerNotFoundWithoutAFolder) {
    EXPECT_EQ(cliente->obter("/downloads/fesk.notch.json").status, 404);
}

}  // namespace
}  // namespace DriveLocalTestes
