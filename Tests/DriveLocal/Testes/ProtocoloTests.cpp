/*
 * Runs a DriveLocal server through its JSON protocol and checks both the answers and what the
 * server then holds. An upload goes through a fixed order: a folder id is obtained, "register"
 * returns an id and upload addresses, the bytes go to those addresses, and "verify" compares
 * hashes and turns the entry from "uploading" to "ready". The later tests read that state back
 * through the index, inventory, space, search and download steps, or delete it with discard. The
 * client and server come from the ComServidor fixture, whose helpers cover the common steps so
 * that each test spells out only the step it examines.
 */
#include <gmock/gmock.h>

#include "ClienteDeTeste.h"

namespace DriveLocalTestes {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::SizeIs;
using ::testing::StartsWith;

class Protocolo : public ComServidor {};

// Keeps the order of the answer, so the ElementsAre checks built on it also pin the order in which
// the server lists files.
std::vector<std::string> caminhos(const json& files) {
    std::vector<std::string> lista;
    for (const auto& arquivo : files)
        lista.push_back(arquivo["path"]);
    return lista;
}

// The base path varies in depth (none, /x, /x/y) while the status must depend on the key alone. A
// key that merely starts with the right one is refused, so a prefix comparison on the server would
// fail here.
TEST_F(Protocolo, KeyIsCheckedOnTheAccountAndTheEndpointUnderAnyBasePath) {
    struct Caso {
        std::string caminho;
        std::optional<std::string> chave;
        int status;
    };
    const json corpo = {{"step", "space"}};
    for (const Caso& caso : std::vector<Caso>{
             {"/api/qv/me", "fsk_chave-de-teste", 200},
             {"/x/api/qv/me", "fsk_chave-de-teste", 200},
             {"/api/qv/me", std::nullopt, 401},
             {"/api/qv/me", "outra", 401},
             {"/api/qv/drive", "fsk_chave-de-teste", 200},
             {"/x/api/qv/drive", "fsk_chave-de-teste", 200},
             {"/x/y/api/qv/drive", "fsk_chave-de-teste", 200},
             {"/api/qv/drive", std::nullopt, 401},
             {"/api/qv/drive", "fsk_chave-de-teste2", 401},
             {"/api/qv/drive", "", 401},
         }) {
        // The account address is read with obter and the drive endpoint is posted to; the ending
        // of the path decides which. A new case whose path ends in "me" would therefore lose its
        // body.
        Resposta resposta = caso.caminho.ends_with("me")
                                ? cliente->obter(caso.caminho, caso.chave)
                                : cliente->postar(caso.caminho, corpo.dump(), caso.chave);
        EXPECT_EQ(resposta.status, caso.status) << caso.caminho << " " << caso.chave.value_or("-");
        if (caso.status == 401) {
            EXPECT_TRUE(resposta.json()["error"].is_string());
        }
    }
    EXPECT_EQ(cliente->obter("/api/qv/me", "fsk_chave-de-teste").json(),
              json({{"email", "teste@fesk.local"}}));
}

// The version is what lets a client skip reading an unchanged index: sending the current one gets
// only "same" and the version back, with no lists. Finished files and a merely registered one must
// both change it.
TEST_F(Protocolo, IndexVersionChangesWithTheDataAndSameIsAnsweredForTheCurrentOne) {
    json vazio = ok({{"step", "index"}});
    EXPECT_EQ(vazio["backups"], json::array());
    EXPECT_EQ(vazio["dirs"], json::array());
    std::string v1 = vazio["version"];
    EXPECT_EQ(ok({{"step", "index"}, {"version", v1}}), json({{"same", true}, {"version", v1}}));

    std::string pastaId = novaPasta("Fotos");
    enviarInteiro(pastaId, "viagem/praia/a.jpg", "12345");
    enviarInteiro(pastaId, "viagem/b.jpg", "123");
    enviarInteiro(pastaId, "c.txt", "1");
    json indice = ok({{"step", "index"}, {"version", v1}});
    EXPECT_NE(indice["version"], v1);
    // The key may be absent or false. contains() has to come first, because operator[] on a
    // missing key yields null and get<bool>() throws on null.
    EXPECT_FALSE(indice.contains("same") && indice["same"].get<bool>());
    ASSERT_THAT(indice["backups"], SizeIs(1));
    json backup = indice["backups"][0];
    EXPECT_EQ(backup["id"], pastaId);
    EXPECT_EQ(backup["name"], "Fotos");
    // 5 + 3 + 1 bytes over the three files.
    EXPECT_EQ(backup["size"], 9);
    EXPECT_EQ(backup["files"], 3);
    EXPECT_TRUE(backup["at"].is_number());
    EXPECT_EQ(backup["uploading"], false);
    // Folder rows count everything beneath them: "viagem" has a.jpg and b.jpg, so n is 2 and s is
    // 5 + 3 = 8, while "viagem/praia" has only a.jpg. c.txt lies at the root and produces no row.
    // The comparison is between arrays, so the parent must come before its child.
    EXPECT_EQ(indice["dirs"], json::parse(R"([
        {"f": ")" + pastaId + R"(", "p": "viagem", "n": 2, "s": 8},
        {"f": ")" + pastaId + R"(", "p": "viagem/praia", "n": 1, "s": 5}])"));

    // Registered but never sent: the backup becomes "uploading" and the version moves, yet the
    // file count stays at 3 because d.txt is not complete.
    registrar(pastaId, {{{"path", "d.txt"}, {"size", 4}}});
    json enviando = ok({{"step", "index"}, {"version", indice["version"]}});
    EXPECT_NE(enviando["version"], indice["version"]);
    EXPECT_EQ(enviando["backups"][0]["uploading"], true);
    EXPECT_EQ(enviando["backups"][0]["files"], 3);
}

TEST_F(Protocolo, FolderIsFoundByItsRemoteIdElseCreated) {
    json criada = ok({{"step", "folder"}, {"name", "Documentos"}});
    std::string id = criada["folderId"];
    EXPECT_EQ(criada["name"], "Documentos");
    // When the remote id matches, the stored name wins and the one sent is ignored; the folder is
    // not renamed.
    EXPECT_EQ(ok({{"step", "folder"}, {"name", "Outro nome"}, {"remoteId", "drive:" + id}}),
              json({{"folderId", id}, {"name", "Documentos"}}));
    // Three ids that must not match: an unknown one, the prefix with nothing after it, and a real
    // folder id without the "drive:" prefix. Each falls through to creating a folder instead of
    // giving an error.
    for (const std::string& remoteId : std::vector<std::string>{"drive:naoexiste", "drive:", id}) {
        json nova = ok({{"step", "folder"}, {"name", "Novo"}, {"remoteId", remoteId}});
        EXPECT_NE(nova["folderId"], id) << remoteId;
        EXPECT_EQ(nova["name"], "Novo");
    }
}

TEST_F(Protocolo, RegisterAnswersDoneOnlyForTheSameCompleteFileWithoutForce) {
    std::string pastaId = novaPasta();
    std::string id = enviarInteiro(pastaId, "a.txt", "conteudo");

    // "conteudo" is 8 bytes, so the first entry matches the held file in path and size. The second
    // differs from it only by "force", the third only by path, and answers come back in request
    // order.
    json respostas = registrar(pastaId, {{{"path", "a.txt"}, {"size", 8}},
                                         {{"path", "a.txt"}, {"size", 8}, {"force", true}},
                                         {{"path", "b.txt"}, {"size", 8}}});
    EXPECT_EQ(respostas[0], json({{"path", "a.txt"}, {"id", id}, {"state", "done"}}));
    for (const json& nova : {respostas[1], respostas[2]}) {
        EXPECT_EQ(nova["state"], "single");
        EXPECT_NE(nova["id"], id);
        EXPECT_THAT(nova["url"].get<std::string>(), StartsWith(servidor->base() + "armazem/"));
    }
    json outroTamanho = registrar(pastaId, {{{"path", "a.txt"}, {"size", 9}}})[0];
    EXPECT_EQ(outroTamanho["state"], "single");

    // With "withUrls" false the file is still registered, but the answer carries no address;
    // "single" and "parts" can supply one later.
    json semUrls = ok({{"step", "register"},
                       {"folderId", pastaId},
                       {"files", {{{"path", "c.txt"}, {"size", 1}}}},
                       {"withUrls", false}})["files"][0];
    EXPECT_FALSE(semUrls.contains("url"));
    EXPECT_EQ(registrar(pastaId, json::array()), json::array());
}

// A file rewritten at its size differs from the held one only in its modification time.
TEST_F(Protocolo, RegisterAnswersDoneOnlyWhenTheModificationTimeSentIsTheHeldOneWithin2s) {
    const std::string pastaId = novaPasta();
    // Milliseconds, as the 2000 and 2001 offsets below show against a tolerance of 2 s. The value
    // is far below 2^53, so a double holds it exactly.
    const double quando = 1700000000123;
    const json primeiro =
        registrar(pastaId, {{{"path", "a.txt"}, {"size", 8}, {"lastModified", quando}}})[0];
    ASSERT_EQ(cliente->enviar(primeiro["url"], "conteudo").status, 200);
    // Until verify succeeds the entry is only an unfinished upload, and the "done" cases below
    // would have nothing complete to match.
    ASSERT_TRUE(
        ok({{"step", "verify"},
            {"files", {{{"id", primeiro["id"]}, {"md5", md5("conteudo")}}}}})["results"][0]["ok"]
            .get<bool>());
    const std::string semData = enviarInteiro(pastaId, "b.txt", "conteudo");

    struct Caso {
        const char* nome;
        json arquivo;
        std::optional<std::string> feito;
    };
    // The limit is inclusive: 2000 ms away is still the same file, 2001 ms is not. Leaving the
    // time out falls back to path and size, but a time sent against a file held without one counts
    // as a difference. The cases share state: the fifth opens a new upload for b.txt, and the
    // sixth still expects the complete b.txt to answer "done".
    const std::vector<Caso> casos{
        {"same size and time",
         {{"path", "a.txt"}, {"size", 8}, {"lastModified", quando}},
         primeiro["id"].get<std::string>()},
        {"no time sent", {{"path", "a.txt"}, {"size", 8}}, primeiro["id"].get<std::string>()},
        {"same size, a time 2 s away",
         {{"path", "a.txt"}, {"size", 8}, {"lastModified", quando - 2000}},
         primeiro["id"].get<std::string>()},
        {"same size, a time further away",
         {{"path", "a.txt"}, {"size", 8}, {"lastModified", quando + 2001}},
         std::nullopt},
        {"held without a time, one sent",
         {{"path", "b.txt"}, {"size", 8}, {"lastModified", quando}},
         std::nullopt},
        {"held without a time, none sent", {{"path", "b.txt"}, {"size", 8}}, semData},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // json::array makes the one-element list explicit, since braces around a single json value
        // can be read as a copy of that value instead of a list.
        const json resposta = registrar(pastaId, json::array({caso.arquivo}))[0];
        if (caso.feito) {
            EXPECT_EQ(
                resposta,
                json({{"path", caso.arquivo["path"]}, {"id", *caso.feito}, {"state", "done"}}));
        } else {
            EXPECT_EQ(resposta["state"], "single");
            EXPECT_TRUE(resposta.contains("url"));
        }
    }
}

// 2500 exceeds the 2000 passed as the limit for a single request, so the file is split.
// Registering the same path and size again continues the same upload.
TEST_F(Protocolo, RegisterAboveSingleMaxGivesPartsAndResumesAnUnfinishedUpload) {
    std::string pastaId = novaPasta();
    std::string conteudo = bytesDeTeste(2500);  // parts of 1024: 1024, 1024, 452
    json primeira = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 2500}}}, 2000)[0];
    EXPECT_EQ(primeira["state"], "multipart");
    EXPECT_EQ(primeira["partSize"], 1024);
    EXPECT_TRUE(primeira["uploadId"].is_string());
    EXPECT_EQ(primeira["done"], json::array());
    ASSERT_THAT(primeira["partUrls"], SizeIs(3));
    // Part numbers start at 1, so index 2 holds part 3.
    EXPECT_EQ(primeira["partUrls"][2]["n"], 3);

    // Only the middle part is sent, which shows that parts may arrive in any order and that
    // resuming works from the parts held, not from a count of bytes.
    std::string parte2 = conteudo.substr(1024, 1024);
    ASSERT_EQ(cliente->enviar(primeira["partUrls"][1]["url"], parte2).status, 200);

    json retomada = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 2500}}}, 2000)[0];
    EXPECT_EQ(retomada["id"], primeira["id"]);
    // Part 2 is reported with its MD5 as etag, and addresses are given only for the parts still
    // needed, 1 and 3.
    EXPECT_EQ(retomada["done"], json({{{"n", 2}, {"etag", md5(parte2)}, {"size", 1024}}}));
    EXPECT_EQ(retomada["partUrls"][0]["n"], 1);
    EXPECT_EQ(retomada["partUrls"][1]["n"], 3);
    EXPECT_THAT(retomada["partUrls"], SizeIs(2));

    // One byte more means another file: the held part must not be reused, so a new id with nothing
    // done is given.
    json outroTamanho = registrar(pastaId, {{{"path", "grande.bin"}, {"size", 2501}}}, 2000)[0];
    EXPECT_NE(outroTamanho["id"], primeira["id"]);
    EXPECT_EQ(outroTamanho["done"], json::array());
}

TEST_F(Protocolo, PartsAndSingleHandOutFreshAddressesOnlyForTheirKindOfUpload) {
    std::string pastaId = novaPasta();
    json partes = registrar(pastaId, {{{"path", "p.bin"}, {"size", 3000}}}, 1)[0];
    json unico = registrar(pastaId, {{{"path", "u.bin"}, {"size", 10}}})[0];

    // Parts may be asked for in any order and selection, here the last and the first of three.
    json urls = ok({{"step", "parts"}, {"fileId", partes["id"]}, {"parts", {3, 1}}})["urls"];
    ASSERT_THAT(urls, SizeIs(2));
    EXPECT_NE(urls[0], urls[1]);
    // 952 bytes is what remains for part 3: 3000 - 2 * 1024. Receiving a part does not complete
    // the file, which stays "uploading" until verify.
    EXPECT_EQ(cliente->enviar(urls[0], bytesDeTeste(952)).status, 200);
    EXPECT_EQ(servidor->arquivo(pastaId, "p.bin")->status, "uploading");

    std::string url = ok({{"step", "single"}, {"fileId", unico["id"]}})["url"];
    EXPECT_NE(url, unico["url"]);
    EXPECT_EQ(cliente->enviar(url, "0123456789").status, 200);

    struct Caso {
        json corpo;
        int status;
    };
    // 3000 bytes make 3 parts, so part 4 is out of range and gives 400. An id of the other kind of
    // upload gives 409, and an unknown id gives 404.
    for (const Caso& caso : std::vector<Caso>{
             {{{"step", "parts"}, {"fileId", partes["id"]}, {"parts", {4}}}, 400},
             {{{"step", "parts"}, {"fileId", unico["id"]}, {"parts", {1}}}, 409},
             {{{"step", "parts"}, {"fileId", "desconhecido"}, {"parts", {1}}}, 404},
             {{{"step", "single"}, {"fileId", partes["id"]}}, 409},
             {{{"step", "single"}, {"fileId", "desconhecido"}}, 404},
         }) {
        Resposta resposta = cliente->passo(caso.corpo);
        EXPECT_EQ(resposta.status, caso.status) << caso.corpo.dump();
        EXPECT_TRUE(resposta.json()["error"].is_string());
    }
}

TEST_F(Protocolo, VerifyOfAOneRequestUploadComparesTheMd5) {
    std::string pastaId = novaPasta();
    json registro = registrar(pastaId, {{{"path", "a.txt"}, {"size", 3}}})[0];
    auto conferir = [&](const json& arquivo) {
        return ok({{"step", "verify"}, {"files", {arquivo}}})["results"][0];
    };
    // Nothing has been sent yet. "redo" is then a string other than "restart", meaning the same
    // registration can still be used, as the next upload to its address shows.
    json naoRecebido = conferir({{"id", registro["id"]}, {"md5", md5("abc")}});
    EXPECT_EQ(naoRecebido["ok"], false);
    EXPECT_TRUE(naoRecebido["redo"].is_string());
    EXPECT_NE(naoRecebido["redo"], "restart");

    ASSERT_EQ(cliente->enviar(registro["url"], "abc").status, 200);
    // A wrong hash leaves the entry "uploading" and keeps the bytes, which is why the later verify
    // succeeds without sending them again.
    json errado = conferir({{"id", registro["id"]}, {"md5", md5("abd")}});
    EXPECT_EQ(errado["ok"], false);
    EXPECT_TRUE(errado["redo"].is_string());
    EXPECT_NE(errado["redo"], "restart");
    EXPECT_TRUE(errado["error"].is_string());
    EXPECT_EQ(servidor->arquivo(pastaId, "a.txt")->status, "uploading");

    // Hex digits in capitals must be accepted as equal to the lowercase form.
    std::string maiusculo = "900150983CD24FB0D6963F7D28E17F72";
    EXPECT_EQ(conferir({{"id", registro["id"]}, {"md5", maiusculo}}),
              json({{"id", registro["id"]}, {"ok", true}}));
    EXPECT_EQ(servidor->arquivo(pastaId, "a.txt")->status, "ready");
    EXPECT_EQ(servidor->conteudo(pastaId, "a.txt"), "abc");
    // Once the file is ready its upload address is closed, so verified content cannot be
    // overwritten through it.
    EXPECT_EQ(cliente->enviar(registro["url"], "xyz").status, 403);
}

// For an upload in parts "redo" is either the list of part numbers to send again or "restart" when
// the upload cannot be continued as described.
TEST_F(Protocolo, VerifyOfPartsAsksAgainForTheWrongOnesAndRestartForAForgottenUpload) {
    std::string pastaId = novaPasta();
    std::string conteudo = bytesDeTeste(3000);
    json registro = registrar(pastaId, {{{"path", "p.bin"}, {"size", 3000}}}, 1)[0];
    std::vector<std::string> partes = {conteudo.substr(0, 1024), conteudo.substr(1024, 1024),
                                       conteudo.substr(2048)};
    json hexes = {md5(partes[0]), md5(partes[1]), md5(partes[2])};
    const json urls = registro["partUrls"];
    ASSERT_EQ(cliente->enviar(urls[0]["url"], partes[0]).status, 200);
    // The server takes any bytes at this point; the mismatch only comes out when verify compares
    // hashes.
    ASSERT_EQ(cliente->enviar(urls[1]["url"], "outros bytes").status, 200);
    auto conferir = [&](const json& lista) {
        return ok({{"step", "verify"},
                   {"files", {{{"id", registro["id"]}, {"parts", lista}}}}})["results"][0];
    };

    // Part 2 holds other bytes and part 3 was never sent, so both are asked for, while part 1
    // matches and is left alone.
    json refazer = conferir(hexes);
    EXPECT_EQ(refazer["ok"], false);
    EXPECT_EQ(refazer["redo"], json({2, 3}));
    // Two hashes for a three-part upload do not describe the same split, so no part can be singled
    // out. The answer does not destroy the upload: the same addresses are used again just below.
    EXPECT_EQ(conferir({hexes[0], hexes[1]})["redo"], "restart");

    // Sending to the same part address again replaces the wrong bytes held for part 2.
    ASSERT_EQ(cliente->enviar(urls[1]["url"], partes[1]).status, 200);
    ASSERT_EQ(cliente->enviar(urls[2]["url"], partes[2]).status, 200);
    // All the parts are now right, but the second hash sent is not, so only part 2 is named and
    // the file is not completed.
    EXPECT_EQ(conferir({hexes[0], "00000000000000000000000000000000", hexes[2]})["redo"],
              json({2}));
    EXPECT_EQ(conferir(hexes)["ok"], true);
    auto arquivo = servidor->arquivo(pastaId, "p.bin");
    EXPECT_EQ(arquivo->status, "ready");
    // The checksum depends on how the content was split, so partSize has to be stored beside it
    // for anyone to recompute it.
    EXPECT_EQ(arquivo->checksum, md5EmPartes(conteudo, 1024));
    EXPECT_EQ(arquivo->partSize, 1024);
    EXPECT_EQ(servidor->conteudo(pastaId, "p.bin"), conteudo);

    // A registration removed on the server and an id that never existed get the same answer, in
    // the "md5" form and the "parts" form alike. One bad id does not fail the whole request, and
    // each result carries its id back.
    json outro = registrar(pastaId, {{{"path", "q.bin"}, {"size", 10}}})[0];
    ASSERT_TRUE(servidor->remover(pastaId, "q.bin"));
    json resultados = ok({{"step", "verify"},
                          {"files",
                           {{{"id", outro["id"]}, {"md5", md5("x")}},
                            {{"id", "nunca-existiu"}, {"parts", json::array()}}}}})["results"];
    for (const json& resultado : resultados) {
        EXPECT_EQ(resultado["ok"], false);
        EXPECT_EQ(resultado["redo"], "restart");
    }
    EXPECT_EQ(resultados[1]["id"], "nunca-existiu");
}

TEST_F(Protocolo, ThumbnailGoesToARelativeAddressAndIsReportedDone) {
    std::string pastaId = novaPasta();
    std::string id = enviarInteiro(pastaId, "foto.jpg", "jpeg");
    // Reporting a thumbnail before its bytes have arrived is refused.
    EXPECT_EQ(cliente->passo({{"step", "thumbDone"}, {"fileId", id}}).status, 409);

    json destino = ok({{"step", "thumb"}, {"fileId", id}, {"size", 5}});
    std::string url = destino["url"];
    // Unlike the addresses from register, which begin with the server's base, this one is
    // relative. The client puts its own base path in front, here /x/.
    EXPECT_THAT(url, StartsWith("armazem/"));
    Resposta envio = cliente->enviar("/x/" + url, "miniX");
    EXPECT_EQ(envio.status, 200);
    EXPECT_EQ(envio.cabecalhos["etag"], "\"" + md5("miniX") + "\"");
    EXPECT_EQ(ok({{"step", "thumbDone"}, {"fileId", id}}), json::object());
    EXPECT_TRUE(servidor->arquivo(pastaId, "foto.jpg")->miniatura);
    EXPECT_EQ(servidor->miniatura(id), "miniX");
    EXPECT_EQ(servidor->pedidos("put-thumb").size(), 1u);
}

// Files are registered in an order other than the expected one, so the answer has to be sorted by
// path. Each of the three states is present.
TEST_F(Protocolo, InventoryListsCompleteUnfinishedAndFailedFilesUnderAPrefix) {
    std::string pastaId = novaPasta();
    enviarInteiro(pastaId, "fotos/a.jpg", "aaaa");
    enviarEmPartes(pastaId, "fotos/grande.bin", bytesDeTeste(2100));
    json enviando =
        registrar(pastaId, {{{"path", "fotos/b.jpg"}, {"size", 7}, {"lastModified", 1999}}})[0];
    json falhou = registrar(pastaId, {{{"path", "fotos2/c.jpg"}, {"size", 1}}})[0];
    // The unknown id is passed over without an error, and the known one is still marked failed.
    EXPECT_EQ(ok({{"step", "fail"}, {"ids", {falhou["id"], "desconhecido"}}}), json::object());

    json todos = ok({{"step", "inventory"}, {"folderId", pastaId}, {"prefix", ""}})["files"];
    EXPECT_THAT(caminhos(todos),
                ElementsAre("fotos/a.jpg", "fotos/b.jpg", "fotos/grande.bin", "fotos2/c.jpg"));
    // Whole-object comparisons also prove what is left out: no "lastModified" when none was sent,
    // and no "checksum" before the file is complete.
    EXPECT_EQ(todos[0], json({{"path", "fotos/a.jpg"},
                              {"size", 4},
                              {"status", "ready"},
                              {"checksum", md5("aaaa")}}));
    EXPECT_EQ(todos[1], json({{"path", "fotos/b.jpg"},
                              {"size", 7},
                              {"status", "uploading"},
                              {"lastModified", 1999.0}}));
    EXPECT_EQ(todos[2]["checksum"], md5EmPartes(bytesDeTeste(2100), 1024));
    EXPECT_EQ(todos[2]["partSize"], 1024);
    EXPECT_EQ(todos[3]["status"], "failed");

    // A prefix matches whole folder names, with or without the final slash, so "fotos" must not
    // bring in "fotos2/c.jpg".
    for (const std::string prefixo : {"fotos", "fotos/"}) {
        json files =
            ok({{"step", "inventory"}, {"folderId", pastaId}, {"prefix", prefixo}})["files"];
        EXPECT_THAT(caminhos(files), ElementsAre("fotos/a.jpg", "fotos/b.jpg", "fotos/grande.bin"));
    }
    EXPECT_EQ(cliente->passo({{"step", "inventory"}, {"folderId", "nada"}, {"prefix", ""}}).status,
              404);
}

TEST_F(Protocolo, DiscardDeletesPathsOrTheWholeFolder) {
    std::string pastaId = novaPasta();
    enviarInteiro(pastaId, "a", "1");
    enviarInteiro(pastaId, "b", "2");
    registrar(pastaId, {{{"path", "c"}, {"size", 3}}});

    // Counts what was really deleted: "a" is complete, "c" is only registered, and the missing
    // path adds nothing, giving 2.
    EXPECT_EQ(ok({{"step", "discard"},
                  {"folderId", pastaId},
                  {"paths", {"a", "c", "nao-existe"}},
                  {"all", false}}),
              json({{"deleted", 2}}));
    json resto = ok({{"step", "inventory"}, {"folderId", pastaId}, {"prefix", ""}})["files"];
    EXPECT_THAT(caminhos(resto), ElementsAre("b"));

    // "all" needs no paths and removes the folder itself along with its last file, so its
    // inventory then gives 404 and the index no longer lists it.
    EXPECT_EQ(
        ok({{"step", "discard"}, {"folderId", pastaId}, {"paths", json::array()}, {"all", true}}),
        json({{"deleted", 1}}));
    EXPECT_EQ(cliente->passo({{"step", "inventory"}, {"folderId", pastaId}, {"prefix", ""}}).status,
              404);
    EXPECT_EQ(ok({{"step", "index"}})["backups"], json::array());
}

// The 100 bytes registered for "b" are not counted before they are complete. Exact comparison also
// shows that "limit" is absent when the server has none.
TEST_F(Protocolo, SpaceCountsCompleteFilesOnly) {
    std::string pastaId = novaPasta();
    EXPECT_EQ(ok({{"step", "space"}}), json({{"used", 0}}));
    enviarInteiro(pastaId, "a", "12345");
    registrar(pastaId, {{{"path", "b"}, {"size", 100}}});
    EXPECT_EQ(ok({{"step", "space"}}), json({{"used", 5}}));
}

class ProtocoloComLimite : public ComServidor {
protected:
    ProtocoloComLimite() : ComServidor({.limiteDeEspaco = 1000}) {}
};

TEST_F(ProtocoloComLimite, SpaceAnswersTheLimit) {
    EXPECT_EQ(ok({{"step", "space"}}), json({{"used", 0}, {"limit", 1000}}));
}

class ProtocoloComLimiteUnico : public ComServidor {
protected:
    // Small sizes keep the boundary visible: up to 10 bytes go in one request, and longer files go
    // in parts of 4.
    ProtocoloComLimiteUnico() : ComServidor({.tamanhoDaParte = 4, .limiteUnico = 10}) {}
};

// The limit is inclusive: 10 bytes stay "single" and 11 become "multipart", with no single-request
// limit passed to registrar.
TEST_F(ProtocoloComLimiteUnico, RegisterGoesInPartsAboveTheServersLimitWhateverSingleMaxSays) {
    json respostas =
        registrar(novaPasta(), {{{"path", "dez"}, {"size", 10}}, {{"path", "onze"}, {"size", 11}}});
    ASSERT_EQ(respostas.size(), 2u);
    EXPECT_EQ(respostas[0]["state"], "single");
    EXPECT_EQ(respostas[1]["state"], "multipart");
    EXPECT_EQ(respostas[1]["partSize"], 4);
}

TEST_F(Protocolo, BackupsSearchNamesAndSubFolders) {
    std::string ferias = novaPasta("Férias 2024");
    enviarInteiro(ferias, "Praia/dia1/a.jpg", "a");
    enviarInteiro(ferias, "Serra/b.jpg", "bb");
    std::string vazia = novaPasta("Vazia");
    std::string enviando = novaPasta("Praia antiga");
    // Leaves this backup without a complete file, which decides whether the two kinds of search
    // below list it.
    registrar(enviando, {{{"path", "x"}, {"size", 1}}});

    auto ids = [](const json& backups) {
        std::vector<std::string> lista;
        for (const auto& linha : backups)
            lista.push_back(linha["id"]);
        return lista;
    };
    // paraSalvar switches the three flags together: true asks for all backups by name only, false
    // also looks into subfolders and leaves out backups with nothing complete.
    auto buscar = [&](const std::string& q, bool paraSalvar) {
        return ok({{"step", "backups"},
                   {"q", q},
                   {"all", paraSalvar},
                   {"names", paraSalvar},
                   {"subs", !paraSalvar}})["backups"];
    };
    EXPECT_THAT(ids(buscar("", true)), ::testing::UnorderedElementsAre(ferias, vazia, enviando));
    // Case is ignored. "Praia antiga" matches by name but has no complete file, so only the
    // subfolder of the other backup is listed, with an id made of the folder id, a colon and the
    // prefix.
    json praia = buscar("PRAIA", false);
    EXPECT_THAT(ids(praia), ElementsAre(ferias + ":Praia"));
    // "at" is copied from the answer because its value is not known in advance; the other fields
    // are fixed.
    EXPECT_EQ(praia[0], json({{"id", ferias + ":Praia"},
                              {"name", "Praia"},
                              {"size", 1},
                              {"files", 1},
                              {"at", praia[0]["at"]},
                              {"folderId", ferias},
                              {"prefix", "Praia"},
                              {"parent", "Férias 2024"}}));
    EXPECT_THAT(ids(buscar("praia", true)), ElementsAre(enviando));
    // A match on the backup's own name gives one row for the whole of it, 2 files and 1 + 2 bytes,
    // without the "folderId" that marks a subfolder row.
    json porNome = buscar("férias", false);
    ASSERT_THAT(porNome, SizeIs(1));
    EXPECT_EQ(porNome[0]["files"], 2);
    EXPECT_EQ(porNome[0]["size"], 3);
    EXPECT_FALSE(porNome[0].contains("folderId"));
}

TEST_F(Protocolo, DownloadPagesCompleteFilesWithAddressesThatServeTheirBytes) {
    std::string pastaId = novaPasta("Casa");
    std::string grande = bytesDeTeste(2100);
    enviarInteiro(pastaId, "a/1.txt", "um");
    enviarEmPartes(pastaId, "a/2.bin", grande);
    servidor->guardar(pastaId, "b/3.txt", "tres", std::nullopt, 1700000000123.0);
    // Never sent, so it must appear neither in the pages nor in "total", even under the prefix
    // "a".
    registrar(pastaId, {{{"path", "a/4.txt"}, {"size", 4}}});

    auto pagina = [&](int offset, int limit, std::optional<std::string> prefixo) {
        json corpo = {
            {"step", "download"}, {"folderId", pastaId}, {"offset", offset}, {"limit", limit}};
        if (prefixo) corpo["prefix"] = *prefixo;
        return ok(corpo);
    };
    json primeira = pagina(0, 2, std::nullopt);
    EXPECT_EQ(primeira["folder"], json({{"name", "Casa"}}));
    // "total" counts all the complete files, not those on the page, so a client can tell that a
    // second page is needed.
    EXPECT_EQ(primeira["total"], 3);
    EXPECT_THAT(caminhos(primeira["files"]), ElementsAre("a/1.txt", "a/2.bin"));
    json segunda = pagina(2, 2, std::nullopt);
    EXPECT_THAT(caminhos(segunda["files"]), ElementsAre("b/3.txt"));
    // An offset equal to the total gives an empty page, not an error.
    EXPECT_EQ(pagina(3, 2, std::nullopt)["files"], json::array());
    EXPECT_THAT(caminhos(pagina(0, 500, "a")["files"]), ElementsAre("a/1.txt", "a/2.bin"));

    json um = primeira["files"][0];
    EXPECT_EQ(um["checksum"], md5("um"));
    EXPECT_EQ(um["size"], 2);
    // "partSize" appears only for the file sent in parts, which tells the reader how to compute
    // the checksum for comparison.
    EXPECT_FALSE(um.contains("partSize"));
    json dois = primeira["files"][1];
    EXPECT_EQ(dois["checksum"], md5EmPartes(grande, 1024));
    EXPECT_EQ(dois["partSize"], 1024);
    EXPECT_EQ(segunda["files"][0]["lastModified"], 1700000000123.0);

    // Covers a file sent in one request, one put together from parts and one stored directly; each
    // address must return the exact bytes.
    for (const auto& [arquivo, bytes] : std::vector<std::pair<json, std::string>>{
             {um, "um"}, {dois, grande}, {segunda["files"][0], "tres"}}) {
        std::string url = arquivo["url"];
        EXPECT_THAT(url, StartsWith(servidor->base() + "baixar/"));
        Resposta baixado = cliente->obter(url);
        EXPECT_EQ(baixado.status, 200);
        EXPECT_EQ(baixado.corpo, bytes);
    }
}

}  // namespace
}  // namespace DriveLocalTestes
