/*
 * Drives a real DriveAPI client over loopback HTTP against an in-process DriveLocal::Servidor and
 * checks both sides: the requests that reached the server and the results or errors the caller
 * gets. A test either programs answers for a route ("step:..." for the POST endpoint, "me" for the
 * account GET) or lets the server answer by itself from its temporary folder. Retry waits go
 * through a fake clock that records them, so backoff is checked as a list of seconds without
 * sleeping. The server's programmed answers and recorded requests last for a whole test, so
 * table-driven tests clear them between cases before counting anything.
 */
#include "FeskCore/DriveAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FeskCore/Base/Unicode.h"
#include "PastaTemporaria.h"
#include "Servidor.h"
#include "TempoFalso.h"

using namespace FeskCore;
using Json = nlohmann::json;

namespace {

// Seconds waited between attempts: four requests have three gaps, so a call that exhausts its
// retries records exactly these three values.
const std::vector<double> esperasDeQuatroTentativas{2, 4, 6};

// Members are built in declaration order and depend on it: the server stores into pasta, and api
// needs the server's base address. Reordering them would use a member before it exists.
class DriveAPITeste : public ::testing::Test {
protected:
    // Each call makes its own Sessao, so clients built here share no session with api. The parsed
    // URL is dereferenced without a check, so base must be a valid one.
    DriveAPI cliente(const std::string& base, std::string chave = "fsk_chave-de-teste") {
        return DriveAPI(*Url::ler(base), std::move(chave), std::make_shared<Sessao>());
    }

    // Every call of the route answers 200 with this body.
    void responder(const std::string& rota, const std::string& corpo) {
        // With vezes at 0 the answer does not run out. To change the answer of a route already
        // programmed, call limparFalhas first, as the tests below do.
        servidor.programar({.rota = rota, .vezes = 0, .status = 200, .corpo = corpo});
    }

    // Parses the recorded bodies in the order the server lists them. A body that isn't JSON throws
    // here and fails the test, so use it only for routes whose requests carry one.
    std::vector<Json> corpos(const std::string& rota) const {
        std::vector<Json> saida;
        for (const auto& pedido : servidor.pedidos(rota))
            saida.push_back(Json::parse(pedido.corpo));
        return saida;
    }

    FeskTestes::PastaTemporaria pasta;
    DriveLocal::Servidor servidor{DriveLocal::Configuracao{.pasta = pasta.caminho()}};
    FeskTestes::ComTempoFalso tempo;
    DriveAPI api = cliente(servidor.base());
};

// Runs the call and hands back a copy of the ErroDrive, so a test can check message, status and
// detail together. Other exception types pass through and fail the test. If nothing is thrown, the
// failure is recorded without stopping and the returned status -1 matches no status expected here.
template <class F>
ErroDrive erroDe(F&& chamada) {
    try {
        chamada();
    } catch (const ErroDrive& erro) {
        return erro;
    }
    ADD_FAILURE() << "no ErroDrive was thrown";
    return ErroDrive("", -1);
}

}  // namespace

// Maps each kind of bad answer to its message and status, and pins which ones are retried. In this
// table only the 500 and 503 are; 4xx, a redirect without a target and a malformed success fail on
// the first attempt.
TEST_F(DriveAPITeste, FalhasDoServicoViramErroDriveComOTextoEOStatusCertos) {
    struct Caso {
        const char* nome;
        DriveLocal::Falha falha;
        std::string mensagem;
        std::int64_t status;
        bool repetido;
    };
    const std::string inesperada = "Resposta inesperada do fesk.drive";
    // The service's own text is used only when the body is an object whose "error" is a string; an
    // empty string still counts, so that message stays empty. HTML, a list or a number falls back
    // to the generic text with the status. In the success cases, 9223372036854775808 is 2^63, one
    // above the largest int64, and must be refused rather than wrapped.
    const std::vector<Caso> casos{
        {"503 com texto",
         {.status = 503, .corpo = R"({"error":"em manutenção"})"},
         "em manutenção",
         503,
         true},
        {"500 sem corpo",
         {.status = 500, .semCorpoDeErro = true},
         "O fesk.drive respondeu com erro 500",
         500,
         true},
        {"401 com texto",
         {.status = 401, .corpo = R"({"error":"chave revogada"})"},
         "chave revogada",
         401,
         false},
        {"401 sem corpo",
         {.status = 401, .semCorpoDeErro = true},
         "Chave do fesk.drive inválida ou revogada",
         401,
         false},
        {"404 não JSON",
         {.status = 404, .corpo = "<html>"},
         "O fesk.drive respondeu com erro 404",
         404,
         false},
        {"404 lista",
         {.status = 404, .corpo = R"(["error"])"},
         "O fesk.drive respondeu com erro 404",
         404,
         false},
        {"404 error número",
         {.status = 404, .corpo = R"({"error":7})"},
         "O fesk.drive respondeu com erro 404",
         404,
         false},
        {"400 texto vazio", {.status = 400, .corpo = R"({"error":""})"}, "", 400, false},
        {"302 sem destino",
         {.status = 302, .semCorpoDeErro = true},
         "O fesk.drive respondeu com erro 302",
         302,
         false},
        {"200 vazio", {.corpo = ""}, inesperada, 200, false},
        {"200 lista", {.corpo = "[]"}, inesperada, 200, false},
        {"200 sem membro", {.corpo = R"({"limit":5})"}, inesperada, 200, false},
        {"200 membro nulo", {.corpo = R"({"used":null})"}, inesperada, 200, false},
        {"200 tipo errado", {.corpo = R"({"used":"10"})"}, inesperada, 200, false},
        {"200 inteiro grande",
         {.corpo = R"({"used":9223372036854775808})"},
         inesperada,
         200,
         false},
        {"201 não JSON", {.status = 201, .corpo = "ok"}, inesperada, 201, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A new fake clock per case starts with no recorded waits; otherwise the waits of the
        // retried cases would add up across the table.
        FeskTestes::ComTempoFalso relogio;
        servidor.limparFalhas();
        servidor.limparPedidos();
        // The table is const, so the route and the unlimited repeat are filled in on a copy. The
        // failure has to outlast four attempts, or a retry would reach the server's normal answer
        // and succeed.
        auto falha = caso.falha;
        falha.rota = "step:space";
        falha.vezes = 0;
        servidor.programar(falha);

        const ErroDrive erro = erroDe([&] { api.espaco(); });
        EXPECT_EQ(erro.mensagem, caso.mensagem);
        EXPECT_STREQ(erro.what(), caso.mensagem.c_str());
        EXPECT_EQ(erro.status, caso.status);
        // Four requests are the first attempt plus three retries, which agrees with the three
        // waits checked next.
        EXPECT_EQ(servidor.pedidos("step:space").size(), caso.repetido ? 4u : 1u);
        EXPECT_EQ(relogio->esperas(),
                  caso.repetido ? esperasDeQuatroTentativas : std::vector<double>{});
    }
}

// With no HTTP answer at all the status is 0, and the call is retried like a 5xx. The transport's
// own description is kept apart in detalhe and appears only in paraORegistro.
TEST_F(DriveAPITeste, SemRespostaHttpEStatusZeroComADescricaoDoClienteSoParaORegistro) {
    struct Caso {
        const char* nome;
        std::function<DriveAPI()> cliente;
    };
    // Only the second case reaches this server; the first one connects to port 1, where the
    // connection is refused.
    servidor.programar({.rota = "step:space", .vezes = 0, .derrubar = true});
    const std::vector<Caso> casos{
        {"conexão recusada", [&] { return cliente("http://127.0.0.1:1/"); }},
        {"conexão derrubada", [&] { return cliente(servidor.base()); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::ComTempoFalso relogio;
        const ErroDrive erro = erroDe([&] { caso.cliente().espaco(); });
        EXPECT_EQ(erro.status, 0);
        // The user reads only the client's own words; the HTTP client's go to the log.
        EXPECT_EQ(erro.mensagem, "Sem conexão com o fesk.drive");
        EXPECT_STREQ(erro.what(), "Sem conexão com o fesk.drive");
        EXPECT_FALSE(erro.detalhe.empty());
        EXPECT_EQ(erro.paraORegistro(), "Sem conexão com o fesk.drive (" + erro.detalhe + ")");
        EXPECT_EQ(relogio->esperas(), esperasDeQuatroTentativas);
    }
    // Both cases made four attempts, but those of the first went to the closed port, so the server
    // saw four in total and not eight.
    EXPECT_EQ(servidor.pedidos("step:space").size(), 4u);
}

// The endpoint path is appended to whatever path the base has, with exactly one slash between
// them: a base ending in "x" and one ending in "x/" both give /x/api/qv/drive.
TEST_F(DriveAPITeste, PedidoDoEndpointLevaChaveTipoECaminhoDaBase) {
    responder("step:space", R"({"used":10})");
    for (const auto& [base, caminho] : std::vector<std::pair<std::string, std::string>>{
             {servidor.base(), "/api/qv/drive"},
             {servidor.base() + "x", "/x/api/qv/drive"},
             {servidor.base() + "x/", "/x/api/qv/drive"},
         }) {
        SCOPED_TRACE(base);
        servidor.limparPedidos();
        const auto espaco = cliente(base).espaco();
        EXPECT_EQ(espaco.usado, 10);
        // The answer has no "limit", which must read as an absent limit and not as zero.
        EXPECT_FALSE(espaco.limite);
        const auto pedidos = servidor.pedidos("step:space");
        ASSERT_EQ(pedidos.size(), 1u);
        EXPECT_EQ(pedidos[0].metodo, "POST");
        EXPECT_EQ(pedidos[0].caminho, caminho);
        EXPECT_EQ(pedidos[0].cabecalhos.at("authorization"), "Bearer fsk_chave-de-teste");
        EXPECT_EQ(pedidos[0].cabecalhos.at("content-type"), "application/json");
        EXPECT_EQ(Json::parse(pedidos[0].corpo), (Json{{"step", "space"}}));
    }
}

// Pins the JSON that each step sends. The programmed answers are the smallest ones the client
// accepts, so each call returns after a single request; the download answer has no "total", which
// keeps it to one page.
TEST_F(DriveAPITeste, CorposExatosDeCadaPasso) {
    for (const auto& [rota, resposta] : std::vector<std::pair<std::string, std::string>>{
             {"step:index", R"({"same":true,"version":"v"})"},
             {"step:folder", R"({"folderId":"p","name":"n"})"},
             {"step:register", R"({"files":[]})"},
             {"step:parts", R"({"urls":[]})"},
             {"step:single", R"({"url":"u"})"},
             {"step:thumb", R"({"url":"u"})"},
             {"step:verify", R"({"results":[]})"},
             {"step:thumbDone", "{}"},
             {"step:fail", "{}"},
             {"step:inventory", R"({"files":[]})"},
             {"step:discard", R"({"deleted":0})"},
             {"step:space", R"({"used":0})"},
             {"step:backups", R"({"backups":[]})"},
             {"step:download", R"({"folder":{"name":"n"},"files":[]})"},
         }) {
        responder(rota, resposta);
    }
    // 2^40 does not fit in 32 bits, so a size narrowed anywhere on the way to the body would show.
    const std::int64_t grande = std::int64_t{1} << 40;
    // The last field is the modification time in seconds, sent as whole milliseconds. 1.9999 s is
    // 1999.9 ms and goes as 1999, cut and not rounded up; -1.5 s, before the epoch, goes as -1500;
    // an absent time leaves the key out.
    const std::vector<ArquivoLocal> arquivos{
        {"/a", "a", 1, 1.9999}, {"/b", "b", grande, std::nullopt}, {"/c", "c/d", 0, -1.5}};

    struct Caso {
        const char* rota;
        std::function<void()> chamada;
        Json corpo;
    };
    // An absent optional drops its key, while an empty string is still sent: pasta with "" gives
    // "drive:" and inventario with "" gives an empty prefix. The flag of backups sets "names" and,
    // inverted, "subs". Empty lists go as [] rather than being dropped.
    const std::vector<Caso> casos{
        {"step:index", [&] { api.indice(std::nullopt); }, {{"step", "index"}}},
        {"step:index", [&] { api.indice("v1"); }, {{"step", "index"}, {"version", "v1"}}},
        {"step:folder",
         [&] { api.pasta("Fotos", std::nullopt); },
         {{"step", "folder"}, {"name", "Fotos"}}},
        {"step:folder",
         [&] { api.pasta("Fotos", "abc"); },
         {{"step", "folder"}, {"name", "Fotos"}, {"remoteId", "drive:abc"}}},
        {"step:folder",
         [&] { api.pasta("F", ""); },
         {{"step", "folder"}, {"name", "F"}, {"remoteId", "drive:"}}},
        {"step:register",
         [&] {
             // The third argument names the paths to force. Only "b" matches a file and gets
             // "force"; "nenhum" matches none and leaves no trace in the body.
             api.registrar("p1", arquivos, {"b", "nenhum"});
         },
         {{"step", "register"},
          {"folderId", "p1"},
          {"files",
           {{{"path", "a"}, {"size", 1}, {"lastModified", 1999}},
            {{"path", "b"}, {"size", grande}, {"force", true}},
            {{"path", "c/d"}, {"size", 0}, {"lastModified", -1500}}}},
          {"singleMax", 134217728},
          {"withUrls", true}}},
        {"step:register",
         [&] { api.registrar("p1", {}, {}); },
         {{"step", "register"},
          {"folderId", "p1"},
          {"files", Json::array()},
          {"singleMax", 134217728},
          {"withUrls", true}}},
        {"step:parts",
         [&] {
             api.urlsDasPartes("f1", {1, 3});
         },
         {{"step", "parts"}, {"fileId", "f1"}, {"parts", {1, 3}}}},
        {"step:single", [&] { api.destinoUnico("f1"); }, {{"step", "single"}, {"fileId", "f1"}}},
        {"step:verify",
         [&] {
             // An item carries either an md5 or a list of parts, and only the one present is sent.
             // The empty list of "c" is still a present value, so it goes as [].
             api.conferir({{"a", "MD5a", std::nullopt},
                           {"b", std::nullopt, std::vector<std::string>{"x", "y"}},
                           {"c", std::nullopt, std::vector<std::string>{}}});
         },
         {{"step", "verify"},
          {"files",
           {{{"id", "a"}, {"md5", "MD5a"}},
            {{"id", "b"}, {"parts", {"x", "y"}}},
            {{"id", "c"}, {"parts", Json::array()}}}}}},
        {"step:thumb",
         [&] { api.destinoDaMiniatura("f1", 1234); },
         {{"step", "thumb"}, {"fileId", "f1"}, {"size", 1234}}},
        {"step:thumbDone",
         [&] { api.miniaturaFeita("f1"); },
         {{"step", "thumbDone"}, {"fileId", "f1"}}},
        {"step:fail",
         [&] {
             api.marcarFalha({"a", "b"});
         },
         {{"step", "fail"}, {"ids", {"a", "b"}}}},
        {"step:fail", [&] { api.marcarFalha({}); }, {{"step", "fail"}, {"ids", Json::array()}}},
        {"step:inventory",
         [&] { api.inventario("p1", ""); },
         {{"step", "inventory"}, {"folderId", "p1"}, {"prefix", ""}}},
        {"step:discard",
         [&] {
             api.descartar("p1", {"a", "b"}, true);
         },
         {{"step", "discard"}, {"folderId", "p1"}, {"paths", {"a", "b"}}, {"all", true}}},
        {"step:space", [&] { api.espaco(); }, {{"step", "space"}}},
        {"step:backups",
         [&] { api.backups("praia", true); },
         {{"step", "backups"}, {"q", "praia"}, {"all", true}, {"names", true}, {"subs", false}}},
        {"step:backups",
         [&] { api.backups("", false); },
         {{"step", "backups"}, {"q", ""}, {"all", false}, {"names", false}, {"subs", true}}},
        {"step:download",
         [&] { api.arquivosParaBaixar("p1", "fotos/"); },
         {{"step", "download"},
          {"folderId", "p1"},
          {"offset", 0},
          {"limit", 500},
          {"prefix", "fotos/"}}},
        {"step:download",
         [&] { api.arquivosParaBaixar("p1", std::nullopt); },
         {{"step", "download"}, {"folderId", "p1"}, {"offset", 0}, {"limit", 500}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.corpo.dump());
        servidor.limparPedidos();
        caso.chamada();
        const auto pedidos = servidor.pedidos(caso.rota);
        ASSERT_EQ(pedidos.size(), 1u);
        // Comparing parsed values leaves key order and spacing free, while an extra or missing key
        // still fails.
        EXPECT_EQ(Json::parse(pedidos[0].corpo), caso.corpo);
        // Integers and booleans go as plain JSON literals.
        EXPECT_EQ(pedidos[0].corpo.find("null"), std::string::npos);
    }
    // The raw text is searched because the JSON library treats an integer and a float of equal
    // value as equal, so the comparison above would let a size written as 1.099511627776e12 pass.
    servidor.limparPedidos();
    api.registrar("p1", arquivos, {});
    EXPECT_NE(servidor.pedidos("step:register").at(0).corpo.find("\"size\":1099511627776"),
              std::string::npos);
}

// A name that is not UTF-8 has no JSON form, and the JSON library throws its own exception type
// when dumping one. The caller must see an ErroDrive instead, since erroDe catches nothing else,
// and no request may leave.
TEST_F(DriveAPITeste, CorpoQueNaoSeSerializaFalhaSemEnviarNada) {
    const ErroDrive erro = erroDe([&] { api.pasta("\xff\xfe", std::nullopt); });
    EXPECT_EQ(erro.mensagem, "Nome que o fesk.drive não aceita (não é UTF-8)");
    EXPECT_EQ(erro.status, 400) << "refused, not retried as a silent service";
    EXPECT_TRUE(servidor.pedidos().empty());
}

// Keeps the client's own path check and the service's validation in step: each path goes through
// aceitaCaminho and then, where possible, through a real registration, and both must agree. A rule
// changed on one side only fails here.
TEST_F(DriveAPITeste, OCaminhoQueOClienteAceitaEOQueOServicoAceita) {
    struct Caso {
        const char* nome;
        std::string caminho;
        bool aceito;
    };
    // The limit counts bytes and includes separators: 2048 + 1 + 2048 is 4097, one too many. The
    // last three are invalid UTF-8: stray bytes, a two-byte encoding of "/", and an encoded
    // surrogate half.
    const Caso casos[]{
        {"a name", "a.jpg", true},
        {"folders", "DCIM/100CANON/IMG_0001.CR3", true},
        {"accented", "F\u00e9rias/\u00e9.jpg", true},
        {"a dot file", ".env", true},
        {"4096 bytes", std::string(4096, 'a'), true},
        {"4097 bytes", std::string(4097, 'a'), false},
        {"4097 bytes in folders", std::string(2048, 'a') + "/" + std::string(2048, 'b'), false},
        {"empty", "", false},
        {"absolute", "/a.jpg", false},
        {"an empty component", "a//b.jpg", false},
        {"a trailing slash", "a/", false},
        {"a dot component", "./a.jpg", false},
        {"a parent component", "a/../b.jpg", false},
        {"a stray byte", "inv\xff\xfe.bin", false},
        {"an overlong form", "a\xc0\xaf", false},
        {"a surrogate", "a\xed\xa0\x80", false},
    };
    // No answer is programmed in this test, so the server creates a real folder and judges each
    // path by its own rules.
    const auto pasta = api.pasta("Caminhos", std::nullopt).folderId;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(DriveAPI::aceitaCaminho(caso.caminho), caso.aceito);
        // The service is asked wherever the path has a JSON form.
        if (!Unicode::eUtf8(caso.caminho)) continue;
        bool registrado = true;
        try {
            // Only caminho matters here; the url field does not appear in the register body.
            api.registrar(pasta, {ArquivoLocal{.url = "x", .caminho = caso.caminho}}, {});
        } catch (const ErroDrive& erro) {
            // A refusal must be a 400. Any other status means the call failed for a reason
            // unrelated to the path.
            EXPECT_EQ(erro.status, 400);
            registrado = false;
        }
        EXPECT_EQ(registrado, caso.aceito);
    }
}

// Checks how answers become results, including loose ones: missing lists, repeated or unasked ids,
// fewer URLs than requested. limparFalhas comes before a route is programmed again so that the
// earlier unlimited answer does not stay in force.
TEST_F(DriveAPITeste, RespostasViramResultados) {
    // "same" set to true means the caller's copy is current, so the result is empty even though
    // the answer also carries lists.
    responder("step:index", R"({"same":true,"version":"v9","backups":[],"dirs":[]})");
    EXPECT_FALSE(api.indice("v2"));
    servidor.limparFalhas();

    // Missing "backups" and "dirs" read as empty lists; only the version is needed here.
    responder("step:index", R"({"same":false,"version":"v3"})");
    EXPECT_EQ(api.indice("v2"), (DriveAPI::Indice{"v3", {}, {}}));
    servidor.limparFalhas();

    responder(
        "step:index",
        R"({"version":"v4","backups":[{"id":"b","name":"B","size":1,"files":2,"at":3.5,"uploading":false}],)"
        R"("dirs":[{"f":"b","p":"x/y","n":1,"s":2}]})");
    EXPECT_EQ(api.indice(std::nullopt),
              (DriveAPI::Indice{"v4", {{"b", "B", 1, 2, 3.5, false}}, {{"b", "x/y", 1, 2}}}));
    servidor.limparFalhas();

    // "version" is required even when nothing changed, so "same" alone is an unexpected answer.
    responder("step:index", R"({"same":true})");
    EXPECT_EQ(erroDe([&] { api.indice("v2"); }).mensagem, "Resposta inesperada do fesk.drive");
    servidor.limparFalhas();

    // Results are keyed by id and the first one wins: "a" stays ok although a later entry denies
    // it. "b" was asked about but not answered, so it is absent; "z" was not asked about and is
    // kept. That makes two entries, and a caller must look an id up rather than assume it is
    // there.
    responder(
        "step:verify",
        R"({"results":[{"id":"a","ok":true},{"id":"a","ok":false},{"id":"z","ok":false,"redo":[3],"error":"e"}]})");
    const auto conferencias = api.conferir({{"a", "m", std::nullopt}, {"b", "m", std::nullopt}});
    ASSERT_EQ(conferencias.size(), 2u);
    EXPECT_TRUE(conferencias.at("a").ok);
    EXPECT_EQ(conferencias.at("z").redo, (DriveAPI::Refazer{DriveAPI::Refazer::Caso::partes, {3}}));
    EXPECT_EQ(conferencias.at("z").error, "e");

    // The URLs come back as sent, in the same order, with repeats and without padding: four parts
    // asked, three URLs returned. Matching them to parts is left to the caller.
    responder("step:parts", R"({"urls":["u3","u1","u3"]})");
    EXPECT_EQ(api.urlsDasPartes("f", {1, 2, 3, 4}), (std::vector<std::string>{"u3", "u1", "u3"}));

    // Entries keep the order of the answer, "z" before "a", and are not filtered against the files
    // passed in, which are none here.
    responder(
        "step:register",
        R"({"files":[{"path":"z","id":"2","state":"done"},{"path":"a","id":"1","state":"single","url":"http://s/1"}]})");
    const auto registros = api.registrar("p", {}, {});
    ASSERT_EQ(registros.size(), 2u);
    EXPECT_EQ(registros[0].path, "z");
    EXPECT_EQ(registros[1].url, "http://s/1");

    for (const char* deletados : {"0", "7"}) {
        servidor.limparFalhas();
        responder("step:discard", std::string(R"({"deleted":)") + deletados + "}");
        EXPECT_EQ(api.descartar("p", {}, false), std::stoll(deletados));
    }

    responder("step:space", R"({"used":10,"limit":20})");
    const auto espaco = api.espaco();
    EXPECT_EQ(espaco.usado, 10);
    EXPECT_EQ(espaco.limite, 20);

    // The content of this answer is ignored, so an object, a list or a number will do, but it must
    // still parse as JSON. An empty body does not, and fails below.
    for (const char* corpo : {"{}", "[]", "5", R"({"x":null})"}) {
        servidor.limparFalhas();
        responder("step:thumbDone", corpo);
        EXPECT_NO_THROW(api.miniaturaFeita("f")) << corpo;
    }
    servidor.limparFalhas();
    responder("step:thumbDone", "");
    EXPECT_EQ(erroDe([&] { api.miniaturaFeita("f"); }).mensagem,
              "Resposta inesperada do fesk.drive");
}

namespace {

// Builds one page of a download answer holding the entries inicio to inicio + quantos - 1. The
// number is repeated in id, path, size and URL so that a test can tell which entries arrived;
// without a total the key is left out.
std::string pagina(const std::string& nome, int inicio, int quantos, std::optional<int> total) {
    Json arquivos = Json::array();
    for (int i = inicio; i < inicio + quantos; ++i) {
        arquivos.push_back({{"id", std::to_string(i)},
                            {"path", "f" + std::to_string(i)},
                            {"size", i},
                            {"url", "http://s/" + std::to_string(i)}});
    }
    Json corpo{{"folder", {{"name", nome}}}, {"files", arquivos}};
    if (total) corpo["total"] = *total;
    return corpo.dump();
}

}  // namespace

// Pages are fetched until the total is reached, a page comes back empty, or no total is given. The
// folder name is the one on the last page read, even an empty one, hence "c" in each case.
TEST_F(DriveAPITeste, ListaParaBaixarJuntaAsPaginas) {
    struct Caso {
        const char* nome;
        std::vector<DriveLocal::Falha> paginas;
        std::vector<std::int64_t> offsets;
        std::size_t arquivos;
    };
    // Answers the route from the given call on, counting from 1, so each page can be tied to its
    // request.
    const auto em = [](int chamada, std::string corpo) {
        return DriveLocal::Falha{
            .rota = "step:download", .aPartirDe = chamada, .status = 200, .corpo = corpo};
    };
    // The next offset moves by the number of files received, not by the page limit. In the
    // short-page case 3 files lead to offset 3, one more to offset 4, and the last page brings 4,
    // so 8 files are kept although the total said 5. In the empty-page case the total of 1000 is
    // never reached, and without the stop on an empty page the loop would not end.
    const std::vector<Caso> casos{
        {"1200 em 500/500/200",
         {em(1, pagina("a", 0, 500, 1200)), em(2, pagina("b", 500, 500, 1200)),
          em(3, pagina("c", 1000, 200, 1200))},
         {0, 500, 1000},
         1200},
        {"sem total", {em(1, pagina("c", 0, 500, std::nullopt))}, {0}, 500},
        {"segunda página vazia",
         {em(1, pagina("b", 0, 500, 1000)), em(2, pagina("c", 0, 0, 1000))},
         {0, 500},
         500},
        {"página curta anda pelo que veio",
         {em(1, pagina("a", 0, 3, 5)), em(2, pagina("b", 3, 1, 5)), em(3, pagina("c", 4, 4, 5))},
         {0, 3, 4},
         8},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servidor.limparFalhas();
        servidor.limparPedidos();
        for (const auto& falha : caso.paginas)
            servidor.programar(falha);
        const auto lista = api.arquivosParaBaixar("p", std::nullopt);
        EXPECT_EQ(lista.nome, "c");
        ASSERT_EQ(lista.arquivos.size(), caso.arquivos);
        // Ids are running numbers from 0, so the last one is the count minus one: 1199 for 1200
        // files, 7 for the short pages.
        EXPECT_EQ(lista.arquivos.back().id, std::to_string(caso.arquivos - 1));
        std::vector<std::int64_t> offsets;
        for (const auto& corpo : corpos("step:download"))
            offsets.push_back(corpo.at("offset"));
        EXPECT_EQ(offsets, caso.offsets);
    }
}

// A failure on a later page throws away the pages already read: the caller gets the error and no
// partial list. A 404 is not retried, so three requests are all there are.
TEST_F(DriveAPITeste, TerceiraPaginaQueFalhaDerrubaALista) {
    servidor.programar({.rota = "step:download",
                        .aPartirDe = 1,
                        .status = 200,
                        .corpo = pagina("a", 0, 500, 1200)});
    servidor.programar({.rota = "step:download",
                        .aPartirDe = 2,
                        .status = 200,
                        .corpo = pagina("a", 500, 500, 1200)});
    servidor.programar({.rota = "step:download", .aPartirDe = 3, .status = 404});
    const ErroDrive erro = erroDe([&] { api.arquivosParaBaixar("p", "x"); });
    EXPECT_EQ(erro.status, 404);
    EXPECT_EQ(servidor.pedidos("step:download").size(), 3u);
}

TEST_F(DriveAPITeste, CancelarDuranteAEsperaNaoFazOutraTentativa) {
    servidor.programar({.rota = "step:space", .vezes = 0, .status = 503});
    std::stop_source fonte;
    // The callback runs inside the fake wait. Attempt 1 fails and waits 2 s, attempt 2 fails and
    // waits 4 s, and the stop arrives there, so a third request must not go out.
    tempo->aoDormir([&](double segundos) {
        if (segundos == 4) fonte.request_stop();
    });
    // espaco takes no token; the stop request reaches it through this scope, which must be alive
    // during the call.
    Tarefa::Escopo escopo(fonte.get_token());
    EXPECT_THROW(api.espaco(), Cancelado);
    EXPECT_EQ(tempo->esperas(), (std::vector<double>{2, 4}));
    EXPECT_EQ(servidor.pedidos("step:space").size(), 2u);
}

// Here cancellation must interrupt a request already sent, not a wait between attempts. The
// server's delay is real time, so the duration is measured with the steady clock and not the fake
// one.
TEST_F(DriveAPITeste, CancelarComOPedidoEmVooDaCanceladoLogo) {
    const double demora = 2;
    servidor.programar({.rota = "step:space", .demora = demora});
    std::stop_source fonte;
    std::exception_ptr erro;
    std::chrono::steady_clock::duration duracao{};
    std::jthread chamada([&] {
        // The scope is opened inside the thread that makes the call, so the token belongs to that
        // call.
        Tarefa::Escopo escopo(fonte.get_token());
        const auto inicio = std::chrono::steady_clock::now();
        try {
            api.espaco();
        } catch (...) {
            // An exception escaping the thread would end the process, so it is stored here and
            // rethrown on the test's thread.
            erro = std::current_exception();
        }
        duracao = std::chrono::steady_clock::now() - inicio;
    });
    // Stopping before the request has arrived would test a call that never started, so this polls
    // until the server has recorded it.
    while (servidor.pedidos("step:space").empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fonte.request_stop();
    // erro and duracao are plain variables written by the other thread; they may be read only
    // after this join.
    chamada.join();
    ASSERT_TRUE(erro);
    EXPECT_THROW(std::rethrow_exception(erro), Cancelado);
    // It ended before the server could have answered, and without a second attempt.
    EXPECT_LT(duracao, std::chrono::duration<double>(demora));
    EXPECT_EQ(servidor.pedidos("step:space").size(), 1u);
    EXPECT_TRUE(tempo->esperas().empty());
}

// The account call is a GET without a body, hence no content type, and unlike the POST steps it is
// not retried, not even on a 500.
TEST_F(DriveAPITeste, ContaUmaTentativaSemContentType) {
    EXPECT_EQ(api.conta().email, "teste@fesk.local");
    const auto pedidos = servidor.pedidos("me");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "GET");
    EXPECT_EQ(pedidos[0].caminho, "/api/qv/me");
    EXPECT_EQ(pedidos[0].cabecalhos.at("authorization"), "Bearer fsk_chave-de-teste");
    EXPECT_FALSE(pedidos[0].cabecalhos.contains("content-type"));

    servidor.programar({.rota = "me", .vezes = 0, .status = 500});
    const ErroDrive erro = erroDe([&] { api.conta(); });
    EXPECT_EQ(erro.status, 500);
    // The requests were not cleared: one is from the successful call above and one from the failed
    // call, so there was no retry.
    EXPECT_EQ(servidor.pedidos("me").size(), 2u);
    EXPECT_TRUE(tempo->esperas().empty());

    // With the programmed 500 removed, the server checks the key itself and refuses an unknown
    // one.
    servidor.limparFalhas();
    EXPECT_EQ(erroDe([&] { cliente(servidor.base(), "outra").conta(); }).status, 401);
}

// The bearer key may travel only to the origin it was meant for. A redirect within that origin is
// followed with the key still attached; one to another port or host name ends the call.
TEST_F(DriveAPITeste, RedirecionamentoSoSegueDentroDaOrigemDaChave) {
    FeskTestes::PastaTemporaria outraPasta;
    DriveLocal::Servidor outro{DriveLocal::Configuracao{.pasta = outraPasta.caminho()}};
    const std::string porta = std::to_string(servidor.porta());
    struct Caso {
        const char* nome;
        std::string destino;
        int status;
        bool segue;
    };
    // An origin is compared by scheme, host as written, and port. localhost reaches the very same
    // server, yet its name differs from the one in the base, so it is refused.
    const std::vector<Caso> casos{
        {"relative, same origin", "/outro/api/qv/drive", 307, true},
        {"absolute, same origin", servidor.base() + "outro/api/qv/drive", 308, true},
        {"another port", outro.base() + "api/qv/drive", 307, false},
        {"another host name for the same server", "http://localhost:" + porta + "/api/qv/drive",
         302, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servidor.limparFalhas();
        servidor.limparPedidos();
        // Order matters: the first request takes the redirect and a second one would find the 200
        // programmed after it. If a forbidden redirect back to this server were followed, the call
        // would succeed and the test would notice.
        servidor.programar(
            {.rota = "step:space", .status = caso.status, .redirecionar = caso.destino});
        responder("step:space", R"({"used":10})");
        if (caso.segue) {
            EXPECT_EQ(api.espaco().usado, 10);
            const auto pedidos = servidor.pedidos("step:space");
            ASSERT_EQ(pedidos.size(), 2u);
            EXPECT_EQ(pedidos[1].caminho, "/outro/api/qv/drive");
            EXPECT_EQ(pedidos[1].cabecalhos.at("authorization"), "Bearer fsk_chave-de-teste");
        } else {
            const ErroDrive erro = erroDe([&] { api.espaco(); });
            EXPECT_EQ(erro.mensagem, "Resposta inesperada do fesk.drive");
            // The redirect's own status is reported, with the unexpected-answer text rather than
            // the generic error text that a 302 without a target gets.
            EXPECT_EQ(erro.status, caso.status);
            EXPECT_EQ(servidor.pedidos().size(), 1u) << "the redirect was not followed";
        }
    }
    EXPECT_TRUE(outro.pedidos().empty());

    // conta goes through its own GET path, so the same rule is checked for it separately.
    servidor.programar({.rota = "me", .redirecionar = outro.base() + "api/qv/me"});
    EXPECT_EQ(erroDe([&] { api.conta(); }).mensagem, "Resposta inesperada do fesk.drive");
    EXPECT_TRUE(outro.pedidos().empty());
}

// An oversized answer must be cut off while it is being received, not measured after it has all
// been read. The ceilings are 256 KiB for ordinary answers and 1 MiB for data, against a 64 MiB
// body.
TEST_F(DriveAPITeste, RespostaSemFimParaNoTetoSemLerORestante) {
    constexpr std::size_t teto = 1 << 20;
    // A client that reads to the end takes all of it; one that stops at the ceiling leaves at
    // most what the two ends of a loopback connection buffer, which is far less.
    constexpr std::int64_t corpo = 64 << 20;
    const DriveAPI api(*Url::ler(servidor.base()), "fsk_chave-de-teste",
                       std::make_shared<Sessao>(
                           Sessao::Configuracao{.tetoDaResposta = teto / 4, .tetoDosDados = teto}));
    struct Caso {
        const char* rota;
        std::function<void()> chamada;
    };
    const std::vector<Caso> casos{
        {"me", [&] { api.conta(); }},
        {"step:index", [&] { api.indice(std::nullopt); }},
        {"step:inventory", [&] { api.inventario("p", ""); }},
        {"step:backups", [&] { api.backups("", false); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.rota);
        servidor.limparFalhas();
        servidor.limparPedidos();
        servidor.programar({.rota = caso.rota, .corpoEnorme = corpo});
        // The counter runs across cases, so only its growth during this call is compared with half
        // the body, 32 MiB.
        const std::int64_t antes = servidor.bytesDeCorposEnormes();
        const ErroDrive erro = erroDe(caso.chamada);
        EXPECT_EQ(erro.mensagem, "Resposta inesperada do fesk.drive");
        // The headers arrived with a 200, so that is the status reported, and it does not trigger
        // a retry.
        EXPECT_EQ(erro.status, 200);
        EXPECT_EQ(servidor.pedidos(caso.rota).size(), 1u);
        EXPECT_LT(servidor.bytesDeCorposEnormes() - antes, corpo / 2);
    }
}

// Inventory grows with the user's files and has the larger ceiling, 1 MiB here, while a
// fixed-shape answer such as the space one keeps the smaller, 256 KiB. Both are checked with
// bodies above the smaller ceiling.
TEST_F(DriveAPITeste, InventarioQueCresceComOsDadosPassaDoTetoDasOutrasRespostas) {
    constexpr std::size_t teto = 256 << 10;
    const DriveAPI api(*Url::ler(servidor.base()), "fsk_chave-de-teste",
                       std::make_shared<Sessao>(
                           Sessao::Configuracao{.tetoDaResposta = teto, .tetoDosDados = 4 * teto}));
    const std::string pasta = servidor.criarPasta("Fotos");
    // Long paths: a few hundred files make an inventory well past the smaller ceiling.
    const std::string longo(900, 'x');
    std::set<std::string> caminhos;
    for (int i = 0; i < 500; ++i) {
        const std::string caminho = longo + "/" + std::to_string(i) + ".jpg";
        servidor.guardar(pasta, caminho, std::to_string(i));
        caminhos.insert(caminho);
    }
    // Guards the premise of the test: 500 paths of at least 900 characters are 450000 bytes, above
    // 262144, even before counting the JSON around them.
    EXPECT_GT(caminhos.size() * longo.size(), teto);

    std::set<std::string> lidos;
    for (const auto& guardado : api.inventario(pasta, "")) {
        EXPECT_EQ(guardado.status, "ready");
        lidos.insert(guardado.path);
    }
    EXPECT_EQ(lidos, caminhos);

    // An answer of the same size whose size the client fixes stays under the smaller one.
    responder("step:space", R"({"used":1,"pad":")" + std::string(teto, ' ') + R"("})");
    EXPECT_EQ(erroDe([&] { api.espaco(); }).mensagem, "Resposta inesperada do fesk.drive");
}

// Reporting a failure is best effort: marcarFalha retries like the other steps but swallows the
// final error, and cancellation too, so a caller already handling one error does not get a second.
TEST_F(DriveAPITeste, MarcarFalhaNuncaFalha) {
    struct Caso {
        const char* nome;
        int status;
        std::size_t pedidos;
        std::vector<double> esperas;
        bool cancelar;
    };
    for (const auto& caso : std::vector<Caso>{
             {"404", 404, 1, {}, false},
             {"503 sempre", 503, 4, esperasDeQuatroTentativas, false},
             {"cancelado na espera", 503, 1, {2}, true},
         }) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::ComTempoFalso relogio;
        servidor.limparFalhas();
        servidor.limparPedidos();
        servidor.programar({.rota = "step:fail", .vezes = 0, .status = caso.status});
        std::stop_source fonte;
        // The stop comes during the first wait, which leaves one request and a single 2 s wait. In
        // the other cases the token is never stopped and the scope has no effect.
        if (caso.cancelar) relogio->aoDormir([&](double) { fonte.request_stop(); });
        Tarefa::Escopo escopo(fonte.get_token());
        EXPECT_NO_THROW(api.marcarFalha({"a"}));
        EXPECT_EQ(servidor.pedidos("step:fail").size(), caso.pedidos);
        EXPECT_EQ(relogio->esperas(), caso.esperas);
    }
}

// Runs against the server's own answers, with nothing programmed, so that client and service are
// also checked together and not only against hand-written JSON.
TEST_F(DriveAPITeste, ConversaComOServicoDeVerdade) {
    EXPECT_EQ(DriveAPI::sessaoSemCache(), DriveAPI::sessaoSemCache());
    const auto nova = api.pasta("Fotos", std::nullopt);
    EXPECT_EQ(nova.name, "Fotos");
    ASSERT_FALSE(nova.folderId.empty());
    servidor.guardar(nova.folderId, "a/b.txt", "conteúdo");

    const auto guardados = api.inventario(nova.folderId, "");
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_EQ(guardados[0].path, "a/b.txt");
    EXPECT_EQ(guardados[0].status, "ready");

    const auto lista = api.arquivosParaBaixar(nova.folderId, std::nullopt);
    EXPECT_EQ(lista.nome, "Fotos");
    ASSERT_EQ(lista.arquivos.size(), 1u);
    // Sizes are bytes, not characters: the accented letter takes two bytes in UTF-8, so these 8
    // letters count as 9.
    EXPECT_EQ(lista.arquivos[0].size, static_cast<std::int64_t>(std::string("conteúdo").size()));

    const auto indice = api.indice(std::nullopt);
    ASSERT_TRUE(indice);
    // Nothing changed since the version was read, so asking with it gives an empty result instead
    // of a second copy of the index.
    EXPECT_FALSE(api.indice(indice->version));
}
