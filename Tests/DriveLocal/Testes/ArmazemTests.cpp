/*
 * Runs a real Servidor and talks to it over HTTP, then compares the answers with what the server
 * object reports directly. An upload registers a file to get a storage address, PUTs the bytes
 * there and calls "verify", after which the file counts as complete. The restart tests take either
 * reiniciar(), which keeps the object and the port, or a new Servidor built over the same data
 * folder. Both must show the same files, while storage addresses handed out earlier stop working.
 */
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
    // 6 MiB, or 6291456 bytes, still registered as one request: the answer is read through "url"
    // and not "partUrls".
    std::string conteudo = bytesDeTeste(6 << 20);
    json registro = registrar(pastaId, {{{"path", "video.mp4"}, {"size", conteudo.size()}}})[0];

    Resposta envio = cliente->enviar(registro["url"], conteudo);
    EXPECT_EQ(envio.status, 200);
    EXPECT_EQ(envio.cabecalhos["etag"], "\"" + md5(conteudo) + "\"");
    EXPECT_EQ(servidor->bytesRecebidos(), static_cast<std::int64_t>(conteudo.size()));
    // The log gives the size of a PUT body but leaves corpo empty, so large uploads are not kept
    // in memory by it.
    auto pedidos = servidor->pedidos("put");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "PUT");
    EXPECT_EQ(pedidos[0].bytesDoCorpo, static_cast<std::int64_t>(conteudo.size()));
    EXPECT_EQ(pedidos[0].corpo, "");

    // Has to come before the next check, because conteudo() returns only complete files and the
    // PUT alone does not complete one.
    ok({{"step", "verify"}, {"files", {{{"id", registro["id"]}, {"md5", md5(conteudo)}}}}});
    EXPECT_EQ(servidor->conteudo(pastaId, "video.mp4"), conteudo);
}

TEST_F(Armazem, UnknownTokensAreRefusedLikeExpiredAddresses) {
    std::string token(32, 'a');
    // The list is built whole first, so both requests have been answered before the first check.
    // Neither sends a key: the token is the only credential of a storage address.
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
        // Each file has its own size, 300000 to 300023 bytes, so each has its own MD5 and an
        // answer given to the wrong upload would show.
        files.push_back({{"path", "f" + std::to_string(i)}, {"size", 300000 + i}});
    }
    json registros = registrar(pastaId, files);
    // Sized before the threads start: each one writes only its own element, which needs no lock as
    // long as the vector never grows.
    std::vector<Resposta> respostas(arquivos);
    std::vector<std::thread> threads;
    for (int i = 0; i < arquivos; ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            respostas[i] = cliente->enviar(registros[i]["url"], bytesDeTeste(300000 + i));
        });
    }
    // The answers may be read only after every thread has ended.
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
    // With 1 as the last argument the file goes in parts. Its 3000 bytes split at 1024 into 1024,
    // 1024 and 952, and only the first part is sent before the restart.
    json multi = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 3000}}}, 1)[0];
    ASSERT_EQ(cliente->enviar(multi["partUrls"][0]["url"], conteudo.substr(0, 1024)).status, 200);
    std::string versao = servidor->versao();
    std::string base = servidor->base();
    // A leftover beside the stored objects, which the restart must remove. The temporary stream
    // closes at the end of this statement, so the file is fully written before reiniciar() runs.
    std::ofstream(configuracao.pasta / "objetos" / "sobra.parcial") << "restos";

    servidor->reiniciar();
    EXPECT_EQ(servidor->base(), base);
    EXPECT_EQ(servidor->versao(), versao);
    EXPECT_FALSE(std::filesystem::exists(configuracao.pasta / "objetos" / "sobra.parcial"));
    // The second part's address was valid before the restart, but tokens live only in memory, so
    // it now answers 403 like an unknown one.
    EXPECT_EQ(cliente->enviar(multi["partUrls"][1]["url"], conteudo.substr(1024, 1024)).status,
              403);

    // The old server must be gone before the new one opens the same folder; assigning directly
    // would build the new one first.
    servidor.reset();
    servidor = std::make_unique<DriveLocal::Servidor>(configuracao);
    // Made again because the new server may listen on another port.
    cliente = std::make_unique<Cliente>(servidor->base(), "fsk_chave-de-teste");
    EXPECT_EQ(ok({{"step", "index"}, {"version", versao}})["same"], true);
    // Registering the same path and size again resumes the upload: same id, with part 1 listed as
    // done. The etag in "done" has no quotes, unlike the ETag header.
    json retomada = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 3000}}}, 1)[0];
    EXPECT_EQ(retomada["id"], multi["id"]);
    EXPECT_EQ(retomada["done"],
              json({{{"n", 1}, {"etag", md5(conteudo.substr(0, 1024))}, {"size", 1024}}}));
    json pagina = ok({{"step", "download"}, {"folderId", pastaId}, {"offset", 0}, {"limit", 10}});
    // Only pronto.txt is listed, since grande.bin is still missing parts.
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
    // Announces 1024 bytes but delivers 512. The first call, at position 0, writes 512 bytes; the
    // next, at position 512, returns false, which makes httplib give up the request and return no
    // response. The path is cut out of the full address because this client already has the host
    // and port.
    auto resposta = http.Put(
        endereco.substr(endereco.find("/armazem/")), 1024,
        [&](std::size_t posicao, std::size_t, httplib::DataSink& sink) {
            if (posicao >= metade) return false;
            return sink.write(conteudo.data() + posicao, metade - posicao);
        },
        "application/octet-stream");
    EXPECT_FALSE(resposta);
    // The client returns before the server has noticed the cut, so wait until the log shows that
    // part of the body arrived.
    FeskTestes::esperarAte([&] {
        auto puts = servidor->pedidos("put");
        return !puts.empty() && puts[0].bytesDoCorpo > 0;
    });
    // Going down waits for every request under way.
    servidor->reiniciar();

    // The cut body was received in part, as the log shows, yet it counts as nothing accepted, and
    // the part is not listed as done below.
    EXPECT_EQ(servidor->bytesRecebidos(), 0);
    json retomada = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 4096}}}, 1)[0];
    EXPECT_EQ(retomada["id"], multi["id"]);
    EXPECT_EQ(retomada["done"], json::array());
}

TEST_F(Armazem, GoingDownCutsIdleKeptAliveConnections) {
    httplib::Client http("127.0.0.1", servidor->porta());
    http.set_keep_alive(true);
    // Sent without a key, so the answer is a refusal, but any answer is enough here: it leaves an
    // open, idle connection behind.
    ASSERT_TRUE(http.Get("/api/qv/me"));
    // Runs on another thread so the wait can be limited to 10 seconds. The future's destructor
    // also waits for the restart, so a late one still ends before the fixture goes away.
    auto parada = std::async(std::launch::async, [this] { servidor->reiniciar(); });
    EXPECT_EQ(parada.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    parada.get();
    EXPECT_EQ(cliente->obter("/api/qv/me", "fsk_chave-de-teste").status, 200);
}

// The data as the service shows it: the index, and each backup's files as the inventory lists
// them with their ids and thumbnails.
json tudo(const DriveLocal::Servidor& servidor, const Cliente& cliente) {
    const json indice = cliente.passo({{"step", "index"}}).json();
    json estado = {{"indice", indice}};
    for (const auto& backup : indice["backups"]) {
        const std::string id = backup["id"];
        json arquivos = cliente.passo({{"step", "inventory"}, {"folderId", id}, {"prefix", ""}})
                            .json()["files"];
        for (auto& arquivo : arquivos) {
            // Dereferenced without a check, so each listed path must still exist: call this only
            // while nothing else changes the data.
            const auto guardado = servidor.arquivo(id, arquivo["path"].get<std::string>());
            arquivo["id"] = guardado->id;
            arquivo["miniatura"] = guardado->miniatura;
        }
        // Keyed by folder id beside "indice". Comparing two results also compares the order of the
        // arrays, so a reload that lists the same files in another order counts as a difference.
        estado[id] = std::move(arquivos);
    }
    return estado;
}

// With the journal alone, and with a new snapshot written at almost every change, off the
// requests, while they go on.
class ArmazemReiniciado : public ComServidor, public testing::WithParamInterface<std::int64_t> {
protected:
    ArmazemReiniciado()
        : ComServidor({.tamanhoDaParte = 1024, .diarioParaCompactar = GetParam()}) {}

    // The namespace is needed because inside the class the plain name finds this member, which
    // takes no arguments.
    json tudo() const { return DriveLocalTestes::tudo(*servidor, *cliente); }
};

// 64 << 20 is 67108864 bytes, far more journal than these small files produce, so that run relies
// on the journal alone; 1 is passed by nearly any change.
INSTANTIATE_TEST_SUITE_P(Diario, ArmazemReiniciado, testing::Values(64 << 20, 1),
                         [](const auto& info) {
                             return info.param == 1 ? "ComRetratos" : "SoDiario";
                         });

TEST_P(ArmazemReiniciado, EveryKindOfChangeSurvivesRestarts) {
    const std::string casa = novaPasta("Casa");
    const std::string outra = novaPasta("Outra");
    std::vector<std::thread> clientes;
    for (int c = 0; c < 4; ++c) {
        clientes.emplace_back([&, c] {
            for (int i = 0; i < 15; ++i) {
                const std::string nome = "c" + std::to_string(c) + "/f" + std::to_string(i);
                // Clients 1 and 3 write to casa, 0 and 2 to outra, 30 files in each. That is why
                // the paths replaced and discarded in casa below begin with c1 and c3.
                enviarInteiro(c % 2 ? casa : outra, nome, "conteúdo de " + nome);
            }
        });
    }
    for (auto& c : clientes)
        c.join();
    enviarEmPartes(casa, "grande.bin", bytesDeTeste(3000));
    // Left unfinished on purpose, with one of three parts sent, to check at the end that the
    // upload can still be resumed.
    json metade = registrar(casa, {{{"path", "metade.bin"}, {"size", 3000}}}, 1)[0];
    ASSERT_EQ(cliente->enviar(metade["partUrls"][0]["url"], bytesDeTeste(1024)).status, 200);
    json falho = registrar(casa, {{{"path", "falho.txt"}, {"size", 5}}})[0];
    ok({{"step", "fail"}, {"ids", {falho["id"]}}});
    const std::string foto = enviarInteiro(casa, "foto.jpg", "jpeg");
    const std::string miniatura = ok({{"step", "thumb"}, {"fileId", foto}, {"size", 4}})["url"];
    ASSERT_EQ(cliente->enviar(miniatura, "mini").status, 200);
    // The thumbnail counts only once it is reported done; the PUT alone does not set the flag that
    // tudo() records.
    ok({{"step", "thumbDone"}, {"fileId", foto}});
    // Same path as an earlier file, so this replaces its content; the check after the restart must
    // find the newer bytes.
    enviarInteiro(casa, "c1/f0", "outro conteúdo");
    ok({{"step", "discard"}, {"folderId", casa}, {"paths", {"c1/f1", "c3/f2"}}});
    // Empties outra completely, after which the index lists only casa, as the count below
    // requires.
    ok({{"step", "discard"}, {"folderId", outra}, {"paths", json::array()}, {"all", true}});

    // Taken while the first server still holds everything in memory, and compared with what each
    // of the two reloads reads from disk.
    const json antes = tudo();
    ASSERT_EQ(antes["indice"]["backups"].size(), 1u);
    servidor->reiniciar();
    EXPECT_EQ(tudo(), antes);
    EXPECT_EQ(servidor->conteudo(casa, "c1/f0"), "outro conteúdo");
    EXPECT_EQ(servidor->miniatura(foto), "mini");

    servidor.reset();
    servidor = std::make_unique<DriveLocal::Servidor>(configuracao);
    cliente = std::make_unique<Cliente>(servidor->base(), "fsk_chave-de-teste");
    EXPECT_EQ(tudo(), antes);
    json retomada = registrar(casa, {{{"path", "metade.bin"}, {"size", 3000}}}, 1)[0];
    EXPECT_EQ(retomada["id"], metade["id"]);
    EXPECT_EQ(retomada["done"].size(), 1u);
}

// An ending process may leave what a new snapshot holds beside it (the segments it folded in,
// not yet removed) and a line it was writing cut short; both are read as if it had not.
TEST_F(Armazem, SegmentsASnapshotFoldedInAndALineCutShortChangeNothing) {
    const std::string casa = novaPasta("Casa");
    for (int i = 0; i < 40; ++i)
        enviarInteiro(casa, "f" + std::to_string(i), "conteúdo " + std::to_string(i));
    json metade = registrar(casa, {{{"path", "metade.bin"}, {"size", 3000}}}, 1)[0];
    const auto dados = configuracao.pasta;
    // Stopped first so that the segment is complete on disk before it is copied.
    servidor.reset();
    const std::string dobrado = FeskTestes::lerArquivo(dados / "diario-1.jsonl");

    // Started with a small limit, the service folds that segment into a snapshot at once.
    configuracao.diarioParaCompactar = 1;
    servidor = std::make_unique<DriveLocal::Servidor>(configuracao);
    cliente = std::make_unique<Cliente>(servidor->base(), "fsk_chave-de-teste");
    // Folding goes on beside the requests, so the segment's removal is the sign that the snapshot
    // holding its changes is in place.
    FeskTestes::esperarAte([&] { return !std::filesystem::exists(dados / "diario-1.jsonl"); });
    const std::string retrato = FeskTestes::lerArquivo(dados / "estado.json");
    // Changes of files that segment holds, too few to have another snapshot written.
    ok({{"step", "discard"}, {"folderId", casa}, {"paths", {"f1", "f2"}}});
    enviarInteiro(casa, "f3", "outro");
    ok({{"step", "fail"}, {"ids", {metade["id"]}}});
    const json antes = tudo(*servidor, *cliente);
    servidor.reset();
    // Shows that the later changes exist only in the journal. With another snapshot in between,
    // the reload below would no longer test a segment older than the snapshot together with newer
    // changes.
    ASSERT_EQ(FeskTestes::lerArquivo(dados / "estado.json"), retrato);
    std::vector<std::filesystem::path> segmentos;
    for (const auto& entrada : std::filesystem::directory_iterator(dados)) {
        if (entrada.path().filename().string().starts_with("diario-"))
            segmentos.push_back(entrada.path());
    }
    // The one segment left holds the changes made since the snapshot, and the cut line must go at
    // its end.
    ASSERT_EQ(segmentos.size(), 1u);

    // Puts back the folded segment, which still records f1, f2 and the old f3. None of that may
    // show after loading.
    std::ofstream(dados / "diario-1.jsonl", std::ios::binary) << dobrado;
    // Appended, so the complete lines before it stay. The text stops inside an open string and is
    // not valid JSON; it must be dropped without losing those lines.
    std::ofstream(segmentos[0], std::ios::binary | std::ios::app)
        << R"({"contador":999999,"semArquivos":[")";
    servidor = std::make_unique<DriveLocal::Servidor>(configuracao);
    cliente = std::make_unique<Cliente>(servidor->base(), "fsk_chave-de-teste");
    EXPECT_EQ(tudo(*servidor, *cliente), antes);
    EXPECT_EQ(servidor->conteudo(casa, "f3"), "outro");
}

class ArmazemSumidouro : public ComServidor {
protected:
    ArmazemSumidouro() : ComServidor({.sumidouro = true}) {}
};

// In sink mode the body is hashed and counted but not written. Upload and "verify" therefore work
// as usual, while the objects folder stays empty and no content can be read back.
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
    // 410 and not 403, because the address itself is known and only the bytes were never kept.
    EXPECT_EQ(cliente->obter(pagina["files"][0]["url"]).status, 410);
}

class Downloads : public ComServidor {
protected:
    Downloads() : ComServidor({.pastaDeDownloads = "downloads"}) {
        manifesto = R"({"versao": "1.2.0", "url": "fesk.notch.zip"})";
        pasta.escrever("downloads/fesk.notch.json", manifesto);
        pasta.escrever("downloads/fesk.notch.zip", bytesDeTeste(70000));
        // Lies one level above the served folder, so an answer with this text would mean a path
        // got out of it.
        pasta.escrever("segredo.txt", "fora");
    }
    std::string manifesto;
};

TEST_F(Downloads, ServesTheManifestAndTheArchiveBesideItOnly) {
    // The second round checks that the same file is also served under a path prefix.
    for (const std::string prefixo : {"", "/x"}) {
        Resposta json = cliente->obter(prefixo + "/downloads/fesk.notch.json");
        EXPECT_EQ(json.status, 200);
        EXPECT_EQ(json.corpo, manifesto);
        EXPECT_EQ(json.cabecalhos["content-type"], "application/json");
    }
    EXPECT_EQ(cliente->obter("/downloads/fesk.notch.zip").corpo, bytesDeTeste(70000));
    // A missing name, then three ways up to the parent folder: an encoded slash (%2F), encoded
    // dots (%2E%2E is "..") and a plain "..". Each must answer 404.
    for (const std::string fora : {"/downloads/nada.zip", "/downloads/..%2Fsegredo.txt",
                                   "/downloads/%2E%2E", "/downloads/../segredo.txt"}) {
        Resposta resposta = cliente->obter(fora);
        EXPECT_EQ(resposta.status, 404) << fora;
        EXPECT_NE(resposta.corpo, "fora");
    }
}

// The default configuration has an empty pastaDeDownloads, which turns these addresses off.
TEST_F(Armazem, DownloadsAnswerNotFoundWithoutAFolder) {
    EXPECT_EQ(cliente->obter("/downloads/fesk.notch.json").status, 404);
}

}  // namespace
}  // namespace DriveLocalTestes
