/*
 * Posts malformed and out-of-range requests to the drive route and checks that each is refused
 * with the expected status and a JSON error text. Valid data is put in first, so that the requests
 * can name a folder and a file that exist and fail for what is wrong in them. The folders on disk
 * are then walked to see that only the server's own kinds of file are there. Another test sends an
 * oversized body, and both tests make a good call after the bad ones to see that the server still
 * answers.
 */
#include <gmock/gmock.h>

#include "ClienteDeTeste.h"

namespace DriveLocalTestes {
namespace {

using nlohmann::json;

class EntradaRuim : public ComServidor {};

// An object file named by a generated id: "objetos/" and 32 lower-case hex digits.
bool objetoGerado(const std::string& relativo) {
    const std::string pasta = "objetos/";
    // The exact length, 8 + 32 = 40 characters, is checked first, so a generated name with
    // something added, such as an extension, does not pass.
    if (!relativo.starts_with(pasta) || relativo.size() != pasta.size() + 32) return false;
    // The search starts after the folder name, which has letters that are not hex digits and would
    // fail the test by itself.
    return relativo.find_first_not_of("0123456789abcdef", pasta.size()) == std::string::npos;
}

TEST_F(EntradaRuim, IsRefusedWithAnErrorTextAndNothingIsWrittenOutsideTheObjects) {
    std::string pastaId = novaPasta();
    // Leaves a verified file behind, so the walk at the end has stored data to look at.
    enviarInteiro(pastaId, "guardado", "x");
    // Registered but not sent. Its id lets the parts, verify and thumb cases fail on their other
    // fields and not on an unknown file.
    json arquivo = registrar(pastaId, {{{"path", "a"}, {"size", 10}}})[0];
    std::string id = arquivo["id"];
    // Wraps one file entry in an otherwise valid request, so that the entry is the only thing to
    // refuse.
    auto registro = [&](const json& file) {
        return json{{"step", "register"}, {"folderId", pastaId}, {"files", {file}}}.dump();
    };
    struct Caso {
        std::string corpo;
        int status;
    };
    // The one 404 is a well-formed request for an unknown folder; the others are wrong in
    // themselves. The sizes try both kinds of excess: 1 << 62 still fits a signed 64-bit integer,
    // while 18446744073709551615 is the largest unsigned one and would become -1 if it were read
    // as signed.
    for (const Caso& caso : std::vector<Caso>{
             {"isto não é json", 400},
             {"", 400},
             {"[1, 2]", 400},
             {"{}", 400},
             {R"({"step": 5})", 400},
             {R"({"step": "apagarTudo"})", 400},
             {R"({"step": "folder"})", 400},
             {R"({"step": "folder", "name": ""})", 400},
             {R"({"step": "folder", "name": ["a"]})", 400},
             {R"({"step": "register", "files": []})", 400},
             {R"({"step": "register", "folderId": "nada", "files": []})", 404},
             {json{{"step", "register"}, {"folderId", pastaId}, {"files", "a"}}.dump(), 400},
             {registro({{"path", "../../etc/passwd"}, {"size", 1}}), 400},
             {registro({{"path", "a/../../b"}, {"size", 1}}), 400},
             {registro({{"path", "/etc/passwd"}, {"size", 1}}), 400},
             {registro({{"path", "a//b"}, {"size", 1}}), 400},
             {registro({{"path", "./a"}, {"size", 1}}), 400},
             {registro({{"path", ""}, {"size", 1}}), 400},
             {registro({{"path", "a"}, {"size", -1}}), 400},
             {registro({{"path", "a"}, {"size", std::int64_t{1} << 62}}), 400},
             {registro({{"path", "a"}, {"size", 18446744073709551615ull}}), 400},
             {registro({{"path", "a"}, {"size", "10"}}), 400},
             {registro({{"path", "a"}, {"size", 1.5}}), 400},
             {registro({{"path", "a"}, {"size", 1}, {"lastModified", "ontem"}}), 400},
             {registro({{"path", "a"}, {"size", 1}, {"force", 1}}), 400},
             {registro({{"path", 7}, {"size", 1}}), 400},
             {json{{"step", "parts"}, {"fileId", id}, {"parts", {"1"}}}.dump(), 400},
             {json{{"step", "parts"}, {"fileId", id}, {"parts", {0}}}.dump(), 400},
             {json{{"step", "verify"}, {"files", {{{"md5", "x"}}}}}.dump(), 400},
             {json{{"step", "verify"}, {"files", {{{"id", id}, {"parts", {1}}}}}}.dump(), 400},
             {json{{"step", "thumb"}, {"fileId", id}, {"size", 0}}.dump(), 400},
             {json{{"step", "thumb"}, {"fileId", id}, {"size", 1 << 30}}.dump(), 400},
             {json{{"step", "fail"}, {"ids", {1}}}.dump(), 400},
             {json{{"step", "inventory"}, {"folderId", pastaId}}.dump(), 400},
             {json{{"step", "inventory"}, {"folderId", pastaId}, {"prefix", "../"}}.dump(), 400},
             {json{{"step", "discard"}, {"folderId", pastaId}, {"paths", "a"}}.dump(), 400},
             {json{{"step", "download"}, {"folderId", pastaId}, {"offset", -1}}.dump(), 400},
             {json{{"step", "download"}, {"folderId", pastaId}, {"offset", 0}, {"limit", 0}}.dump(),
              400},
             {json{{"step", "backups"}, {"q", 3}}.dump(), 400},
             {json{{"step", "index"}, {"version", 3}}.dump(), 400},
         }) {
        // Posted as raw text, because some of the bodies are not JSON and could not go through
        // passo.
        Resposta resposta = cliente->postar("/api/qv/drive", caso.corpo, "fsk_chave-de-teste");
        EXPECT_EQ(resposta.status, caso.status) << caso.corpo;
        // The last argument turns exceptions off: an answer that is not JSON becomes a discarded
        // value, which fails is_object() and is reported with its case instead of ending the test.
        json erro = json::parse(resposta.corpo, nullptr, false);
        EXPECT_TRUE(erro.is_object() && erro["error"].is_string()) << caso.corpo;
    }

    EXPECT_EQ(cliente->passo({{"step", "space"}}).status, 200);
    // The temporary folder must hold the data folder and nothing else, so a path with ".." that
    // created something beside it would show here.
    EXPECT_THAT(std::vector(std::filesystem::directory_iterator(pasta.caminho()), {}),
                ::testing::ElementsAre(configuracao.pasta));
    for (const auto& entrada : std::filesystem::recursive_directory_iterator(configuracao.pasta)) {
        auto relativo = std::filesystem::relative(entrada.path(), configuracao.pasta).string();
        // Objects are named by the server, not by the client's path, so a file stored under a
        // requested name such as "a" would match none of these.
        bool esperado = relativo.starts_with("estado.json") || relativo.starts_with("diario-") ||
                        relativo == "objetos" || objetoGerado(relativo);
        EXPECT_TRUE(esperado) << entrada.path();
    }
}

TEST_F(EntradaRuim, AHugeJsonBodyIsRefused) {
    // 17 << 20 is 17825792 letters, or 17 MiB. The JSON around them is valid, which leaves the
    // size as the reason for the refusal.
    std::string enorme = R"({"step": "folder", "name": ")" + std::string(17 << 20, 'a') + "\"}";
    EXPECT_EQ(cliente->postar("/api/qv/drive", enorme, "fsk_chave-de-teste").status, 413);
    EXPECT_EQ(cliente->passo({{"step", "space"}}).status, 200);
}

}  // namespace
}  // namespace DriveLocalTestes
