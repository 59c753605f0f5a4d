/*
 * Runs the server's executable as a child process and checks it from outside: its flags and exit
 * statuses, the control route that scripts faults, and what survives when it is stopped or killed.
 * Processo starts the child, whose first line of output is the base address, so that line has to
 * be read before a Cliente can be made. Ending the child through terminar yields its exit status,
 * while the destructor kills a child that was not waited for. The last test starts the program
 * twice on one folder and compares what the clients were told with what the second process lists.
 */
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ClienteDeTeste.h"
#include "EsperarAte.h"
#include "FilhoDoTeste.h"

namespace DriveLocalTestes {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// The executable run as a child process, its standard output on a pipe and `entrada` on its
// standard input.
class Processo {
public:
    // The parent closes the write end of paraEle before the fork, so the child does not inherit it
    // and meets the end of its input right after entrada. The parent also closes its copy of
    // tubo[1] after the fork, or reading the output would never come to an end.
    explicit Processo(std::vector<std::string> argumentos, const std::string& entrada = {}) {
        // The program's path becomes argv[0], which execv below also uses as the file to run.
        argumentos.insert(argumentos.begin(), FESK_DRIVE_LOCAL);
        int tubo[2], paraEle[2];
        if (::pipe(tubo) != 0 || ::pipe(paraEle) != 0) throw std::runtime_error("pipe");
        // Small enough for the pipe's buffer: written before the child reads.
        if (::write(paraEle[1], entrada.data(), entrada.size()) !=
            static_cast<ssize_t>(entrada.size()))
            throw std::runtime_error("write");
        ::close(paraEle[1]);
        // Read before the fork, because a child that asked for its parent's id could already get
        // another process if the test had ended meanwhile.
        const pid_t pai = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            FeskTestes::morrerComOPai(pai);
            ::dup2(tubo[1], STDOUT_FILENO);
            ::dup2(paraEle[0], STDIN_FILENO);
            ::close(tubo[0]);
            // The array borrows the strings' own buffers and must end in a null pointer for execv.
            // execv returns only on failure, and _exit then ends the child with 127 without
            // flushing the output buffers it copied from the test process.
            std::vector<char*> argv;
            for (auto& argumento : argumentos)
                argv.push_back(argumento.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(tubo[1]);
        ::close(paraEle[0]);
        // The stream takes over the descriptor, so the fclose in the destructor closes the pipe as
        // well.
        saida_ = ::fdopen(tubo[0], "r");
    }

    ~Processo() {
        // terminar sets pid_ to -1, so this branch is for a child still to be waited for, as when
        // a failed ASSERT leaves a test early. SIGKILL cannot be caught or ignored, so the wait
        // ends.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::fclose(saida_);
    }

    // Blocks until the child writes a line or closes its output. The newline is kept, so a blank
    // line is "\n" and an empty string means the end. A line longer than 4095 characters comes
    // back in pieces.
    std::string linha() {
        char buffer[4096];
        return std::fgets(buffer, sizeof buffer, saida_) ? std::string(buffer) : std::string();
    }

    // Returns only when the output is closed, so it suits a program that ends by itself and would
    // block on a running server.
    std::string tudo() {
        std::string texto;
        for (std::string parte = linha(); !parte.empty(); parte = linha())
            texto += parte;
        return texto;
    }

    // Sends the signal (none: just waits) and returns the exit status.
    int terminar(std::optional<int> sinal = {}) {
        if (sinal) ::kill(pid_, *sinal);
        int estado = 0;
        ::waitpid(pid_, &estado, 0);
        // Once waited for, the id may be given to another process, and the destructor must not
        // signal that one.
        pid_ = -1;
        // A child ended by a signal gives -1, which no real exit status can be, as those go from 0
        // to 255.
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }

private:
    pid_t pid_{-1};
    FILE* saida_{nullptr};
};

TEST(Executavel, HelpDocumentsEveryFlagAndBadFlagsFail) {
    Processo ajuda({"--help"});
    // The output is read to its end before the wait. A child that filled the pipe with nobody
    // reading would block and never exit.
    std::string texto = ajuda.tudo();
    EXPECT_EQ(ajuda.terminar(), 0);
    for (const char* opcao :
         {"--pasta", "--porta", "--chave", "--email", "--limite", "--parte", "--limite-unico",
          "--sumidouro", "--compactar-apos", "--downloads", "--detalhado", "--controle"}) {
        EXPECT_THAT(texto, HasSubstr(opcao));
    }
    // In order: an unknown flag, --porta without --pasta, a flag without its value, a part size of
    // zero and a negative limit. Each must end with status 2, so a child that went on to serve
    // would leave terminar waiting.
    for (const std::vector<std::string>& ruins :
         {std::vector<std::string>{"--pasta", "/tmp/x", "--desconhecida"},
          std::vector<std::string>{"--porta", "1"}, std::vector<std::string>{"--pasta"},
          std::vector<std::string>{"--pasta", "/tmp/x", "--parte", "0"},
          std::vector<std::string>{"--pasta", "/tmp/x", "--limite-unico", "-1"}}) {
        EXPECT_EQ(Processo(ruins).terminar(), 2) << ruins.back();
    }
}

TEST(Executavel, ServesWithItsFlagsAndTakesFaultScriptsOnTheControlRoute) {
    FeskTestes::PastaTemporaria pasta;
    // The second key comes on standard input, out of the process list.
    Processo servidor(
        {"--pasta", (pasta / "dados").string(), "--chave", "fsk_k1", "--chave", "-", "--email",
         "eu@exemplo.com", "--limite", "5000", "--limite-unico", "10", "--controle"},
        "fsk_k2\n");
    // No port is given on the command line, so this line is the only place to learn it.
    std::string base = servidor.linha();
    // An ASSERT, because pop_back needs a line that is not empty and the calls below need the port
    // in it.
    ASSERT_THAT(base, ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/\n"));
    base.pop_back();
    Cliente cliente(base, "fsk_k2");

    // The key from the command line works here, and the one from standard input in the passo
    // calls. The third key, which works when the program is started without --chave, is refused.
    EXPECT_EQ(cliente.obter("/api/qv/me", "fsk_k1").json(), json({{"email", "eu@exemplo.com"}}));
    EXPECT_EQ(cliente.obter("/api/qv/me", "fsk_chave-de-teste").status, 401);
    EXPECT_EQ(cliente.passo({{"step", "space"}}).json(), json({{"used", 0}, {"limit", 5000}}));

    const std::string fotos = cliente.passo({{"step", "folder"}, {"name", "F"}}).json()["folderId"];
    json registros =
        cliente
            .passo({{"step", "register"},
                    {"folderId", fotos},
                    {"files", {{{"path", "dez"}, {"size", 10}}, {{"path", "onze"}, {"size", 11}}}},
                    {"singleMax", 1000},
                    {"withUrls", true}})
            .json()["files"];
    // The flag's limit of 10 wins over the request's singleMax of 1000: 10 bytes still go in one
    // request, 11 need parts.
    EXPECT_EQ(registros[0]["state"], "single");
    EXPECT_EQ(registros[1]["state"], "multipart");

    // With vezes at 0 the fault has no last call. The control routes are called without a key.
    Resposta programada = cliente.postar(
        "/_controle/falhas", R"({"rota": "step:space", "status": 503, "vezes": 0})", std::nullopt);
    EXPECT_EQ(programada.status, 200);
    EXPECT_EQ(cliente.passo({{"step", "space"}}).status, 503);
    EXPECT_EQ(cliente.postar("/_controle/falhas", R"({"status": 1})", std::nullopt).status, 400);

    json pedidos = cliente.obter("/_controle/pedidos?rota=step:space").json();
    // One call was answered with the space and one with the fault's 503; both are in the log.
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(json::parse(pedidos[1]["corpo"].get<std::string>()), json({{"step", "space"}}));
    EXPECT_EQ(pedidos[1]["cabecalhos"]["authorization"], "Bearer fsk_k2");

    // Six calls: two of "me", including the refused one, two of space, one folder and one
    // register.
    EXPECT_EQ(cliente.obter("/_controle/pedidos").json().size(), 6u)
        << "control calls are not logged";

    // The third call of "me" and the first of "index" are held until the control route lets
    // them go, one route at a time. "me" answers a moment after its release, time enough for an
    // index call let go with it to have its answer too.
    for (const char* falha : {R"({"rota": "me", "aPartirDe": 3, "segurar": true, "demora": 0.2})",
                              R"({"rota": "step:index", "segurar": true})"}) {
        EXPECT_EQ(cliente.postar("/_controle/falhas", falha, std::nullopt).status, 200) << falha;
    }
    // A call that has ended stores its HTTP status, or 0 if the connection failed, so -1 means it
    // is still waiting. Each value is written by one thread and read by another, hence the
    // atomics.
    std::atomic<int> retida = -1;
    std::atomic<int> indice = -1;
    std::thread chamada([&] { retida = cliente.obter("/api/qv/me", "fsk_k1").status; });
    std::thread outra([&] { indice = cliente.passo({{"step", "index"}}).status; });
    // Starting a thread does not mean its call has arrived, so the test waits for the log to show
    // both: the third "me" and the first index.
    FeskTestes::esperarAte([&] {
        return cliente.obter("/_controle/pedidos?rota=me").json().size() == 3 &&
               cliente.obter("/_controle/pedidos?rota=step:index").json().size() == 1;
    });
    EXPECT_EQ(retida, -1);
    EXPECT_EQ(cliente.postar("/_controle/soltar?rota=me", "", std::nullopt).status, 200);
    chamada.join();
    EXPECT_EQ(retida, 200);
    EXPECT_EQ(indice, -1) << "the other route stays held";
    // Without a route, the held calls of every route are let go.
    EXPECT_EQ(cliente.postar("/_controle/soltar", "", std::nullopt).status, 200);
    outra.join();
    EXPECT_EQ(indice, 200);
    // The program handles SIGTERM and leaves with 0; if the signal itself had ended it, terminar
    // would give -1.
    EXPECT_EQ(servidor.terminar(SIGTERM), 0);
}

// Four clients upload batches of small files, each registered, sent and verified, until the
// service ends (SIGTERM, and SIGKILL too) in the middle of the upload. Started again on the same
// folder, the service has every file whose verification it answered, complete, and every file
// whose registration it answered. A new snapshot is written every few batches, so the end may
// come in the middle of one.
TEST(Executavel, WhatWasAnsweredSurvivesAnEndInTheMiddleOfALargeUpload) {
    for (const int sinal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(sinal));
        FeskTestes::PastaTemporaria pasta;
        // Both starts use the same options, so the second process opens the first one's data.
        const std::vector<std::string> opcoes{"--pasta", (pasta / "dados").string(),
                                              "--compactar-apos", "100000"};
        auto servidor = std::make_unique<Processo>(opcoes);
        std::string base = servidor->linha();
        base.pop_back();
        const Cliente cliente(base, "fsk_chave-de-teste");
        const std::string pastaId =
            cliente.passo({{"step", "folder"}, {"name", "Grande"}}).json()["folderId"];

        // Guards the set and the map while the four clients fill them. The main thread reads them
        // only after joining the clients.
        std::mutex trava;
        std::set<std::string> registrados;
        std::map<std::string, std::string> conferidos;  // path -> MD5
        std::atomic<int> lotes = 0;
        // A client runs until a call gets something other than 200, which is how it notices the
        // end of the service: a lost connection gives status 0. It may leave in mid-batch, with
        // files registered but not verified.
        const auto enviar = [&](int quem) {
            for (int lote = 0;; ++lote) {
                json files = json::array();
                std::vector<std::string> conteudos;
                for (int i = 0; i < 50; ++i) {
                    // Client, batch and index make every path unique, as in "c2/l7/f49", so no
                    // upload replaces another.
                    const std::string caminho = "c" + std::to_string(quem) + "/l" +
                                                std::to_string(lote) + "/f" + std::to_string(i);
                    conteudos.push_back("conteúdo de " + caminho);
                    files.push_back({{"path", caminho}, {"size", conteudos.back().size()}});
                }
                const Resposta registro = cliente.passo({{"step", "register"},
                                                         {"folderId", pastaId},
                                                         {"files", files},
                                                         {"singleMax", 1000},
                                                         {"withUrls", true}});
                if (registro.status != 200) return;
                const json registros = registro.json()["files"];
                json conferencias = json::array();
                {
                    // Noted as soon as the registration is answered and before any content is
                    // sent, so files whose upload is cut off must also be found after the restart.
                    std::lock_guard guarda(trava);
                    for (const auto& arquivo : registros)
                        registrados.insert(arquivo["path"]);
                }
                for (std::size_t i = 0; i < conteudos.size(); ++i) {
                    if (cliente.enviar(registros[i]["url"], conteudos[i]).status != 200) return;
                    conferencias.push_back(
                        {{"id", registros[i]["id"]}, {"md5", md5(conteudos[i])}});
                }
                const Resposta conferencia =
                    cliente.passo({{"step", "verify"}, {"files", conferencias}});
                if (conferencia.status != 200) return;
                std::lock_guard guarda(trava);
                // Only files that the answer calls ok are noted. Results, registrations and
                // digests are matched by their position in the batch.
                for (std::size_t i = 0; i < conteudos.size(); ++i) {
                    if (conferencia.json()["results"][i]["ok"] == true)
                        conferidos[registros[i]["path"]] = conferencias[i]["md5"];
                }
                ++lotes;
            }
        };
        std::vector<std::thread> clientes;
        for (int c = 0; c < 4; ++c)
            clientes.emplace_back(enviar, c);
        // Forty batches of 50 files give the 2000 verified files asked for below. The clients do
        // not stop at that number, so the signal arrives while they are still uploading.
        FeskTestes::esperarAte([&] { return lotes >= 40; });
        const int saida = servidor->terminar(sinal);
        for (auto& c : clientes)
            c.join();
        // Only SIGTERM lets the program choose its exit status; after SIGKILL terminar gives -1.
        if (sinal == SIGTERM) {
            EXPECT_EQ(saida, 0);
        }

        // terminar has already waited for the first process, so the two do not run on the folder
        // at the same time.
        servidor = std::make_unique<Processo>(opcoes);
        base = servidor->linha();
        ASSERT_FALSE(base.empty()) << "the service did not start again";
        base.pop_back();
        // A new client is needed, as the restarted process reports its own address.
        const json inventario =
            Cliente(base, "fsk_chave-de-teste")
                .passo({{"step", "inventory"}, {"folderId", pastaId}, {"prefix", ""}})
                .json()["files"];
        std::map<std::string, json> guardados;
        for (const auto& arquivo : inventario)
            guardados[arquivo["path"]] = arquivo;
        // Keeps the loop below from passing with little or nothing to check.
        EXPECT_GE(conferidos.size(), 2000u);
        for (const auto& [caminho, hex] : conferidos) {
            // An ASSERT, because looking up a missing path in guardados would insert a null entry
            // for it.
            ASSERT_TRUE(guardados.contains(caminho)) << caminho;
            EXPECT_EQ(guardados[caminho]["status"], "ready") << caminho;
            EXPECT_EQ(guardados[caminho]["checksum"], hex) << caminho;
        }
        for (const auto& caminho : registrados)
            EXPECT_TRUE(guardados.contains(caminho)) << caminho;
        EXPECT_EQ(servidor->terminar(SIGTERM), 0);
    }
}

}  // namespace
}  // namespace DriveLocalTestes
