// The upload of one queue item, end to end against fesk-drive-local.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskCore/BuscaLocal.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Registro.h"
#include "ModeloDeTeste.h"
#include "ProcessarEventos.h"
#include "Retencao.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
using FeskTestes::registro;
using FeskTestes::rodarEventosPor;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;

// The model as the application runs it, with its journal in reach.
class ModeloAberto : public Modelo {
public:
    using Modelo::diario;
    using Modelo::Modelo;
};

class EnvioTeste : public testing::Test {
protected:
    EnvioTeste() {
        auto opcoes = modelo.opcoes();
        opcoes.avisarAoTerminar = true;
        modelo.opcoes(opcoes);
        falso.volumes.uuids[casa.raiz().caminho()] = "UUID-CASA";
        FeskTestes::acompanhar(modelo, vistos);
    }

    Ambiente ambiente() {
        auto ambiente = falso.ambiente();
        ambiente.cliente = [this] { return std::optional(servico->api()); };
        return ambiente;
    }

    fs::path c(const fs::path& relativo) const { return casa.casa() / relativo; }
    fs::path escrever(const fs::path& relativo, const std::string& conteudo) {
        const auto arquivo = c(relativo);
        fs::create_directories(arquivo.parent_path());
        std::ofstream(arquivo, std::ios::binary) << conteudo;
        return arquivo;
    }

    static ItemFila pasta(const std::string& nome, const fs::path& caminho) {
        ItemFila item;
        item.nome = nome;
        item.pasta = caminho;
        return item;
    }

    // Queues the items and runs the queue until no upload is under way.
    void rodar(const std::vector<ItemFila>& itens) {
        modelo.itens(itens);
        modelo.proximo();
        esperarOFim();
    }
    void esperarOFim() {
        processarAte([&] {
            return std::none_of(modelo.itens().begin(), modelo.itens().end(),
                                [](const ItemFila& item) { return item.estado.trabalhando(); });
        });
    }

    const ItemFila& visto(const QUuid& id) { return vistos.at(id); }

    // Backups on the service under this name, empty ones included.
    int backupsChamados(const std::string& nome) {
        const auto linhas = (*servico).api().backups("", true);
        return static_cast<int>(std::count_if(
            linhas.begin(), linhas.end(),
            [&](const FeskCore::DriveAPI::Backup& linha) { return linha.name == nome; }));
    }

    // The bodies of the requests of one route, in order.
    std::vector<std::string> corpos(const std::string& rota) {
        std::vector<std::string> todos;
        for (const auto& pedido : (*servico)->pedidos(rota))
            todos.push_back(pedido.corpo);
        return todos;
    }

    // The id the service gave each path at its latest registration.
    std::map<std::string, std::string> idsRegistrados() {
        std::map<std::string, std::string> ids;
        for (const auto& pedido : (*servico)->pedidos("step:register")) {
            const auto resposta = nlohmann::json::parse(pedido.resposta);
            for (const auto& arquivo : resposta.at("files"))
                ids[arquivo.at("path").get<std::string>()] = arquivo.at("id").get<std::string>();
        }
        return ids;
    }

    // The "fail" report of these paths' uploads, in the order given.
    std::string falha(const std::vector<std::string>& caminhos) {
        const auto ids = idsRegistrados();
        std::string lista;
        for (const auto& caminho : caminhos)
            lista += (lista.empty() ? "\"" : ",\"") + ids.at(caminho) + "\"";
        return R"({"ids":[)" + lista + R"(],"step":"fail"})";
    }

    static std::string descarte(const std::string& backup, const std::string& caminhos,
                                bool tudo = false) {
        return std::string(R"({"all":)") + (tudo ? "true" : "false") + R"(,"folderId":")" + backup +
               R"(","paths":[)" + caminhos + R"(],"step":"discard"})";
    }

    int linhasCom(const std::string& trecho) const {
        const auto texto = registro();
        int n = 0;
        for (auto pos = texto.find(trecho); pos != std::string::npos;
             pos = texto.find(trecho, pos + 1))
            ++n;
        return n;
    }

    FeskTestes::CasaTemporaria casa;
    std::optional<FeskTestes::ServicoLocal> servico{std::in_place};
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    ModeloAberto modelo{geometria, ambiente()};
    std::map<QUuid, ItemFila> vistos;
};

TEST_F(EnvioTeste, AFolderIsUploadedVerifiedAndFoundAgainByPathAndByIdentity) {
    escrever("Fotos/a.jpg", "aaa");
    escrever("Fotos/sub/b.txt", "bbbb");
    escrever("Fotos/c.mov", "cc");
    const auto primeiro = pasta("Fotos", c("Fotos"));
    rodar({primeiro});

    const auto& fim = visto(primeiro.id);
    EXPECT_EQ(fim.estado, Estado::concluido);
    EXPECT_EQ(fim.total, 9);
    EXPECT_EQ(fim.feito, 9);
    EXPECT_EQ(fim.arquivosTotal, 3);
    EXPECT_EQ(fim.arquivosProntos, 3);
    EXPECT_TRUE(fim.arquivos.empty());
    EXPECT_TRUE(fim.backupNovo);
    ASSERT_TRUE(fim.backup);
    const auto backup = *fim.backup;
    EXPECT_EQ((*servico)->conteudo(backup, "a.jpg"), "aaa");
    EXPECT_EQ((*servico)->conteudo(backup, "sub/b.txt"), "bbbb");
    EXPECT_EQ((*servico)->conteudo(backup, "c.mov"), "cc");
    EXPECT_EQ(Ajustes::backupDe(c("Fotos").string()), backup);
    const auto identidade = modelo.identidadeDe(c("Fotos"));
    ASSERT_TRUE(identidade);
    EXPECT_TRUE(identidade->starts_with("id:UUID-CASA:")) << *identidade;
    EXPECT_EQ(Ajustes::backupDe(*identidade), backup);
    EXPECT_EQ(modelo.feitoTitulo(), "Fotos salvo e conferido");
    EXPECT_TRUE(falso.notificacoes.postadas.size() == 1) << "only the queue's summary";

    const auto puts = (*servico)->pedidos("put").size();
    const auto denovo = pasta("Fotos", c("Fotos"));
    rodar({denovo});
    EXPECT_EQ(visto(denovo.id).estado, Estado::concluido);
    EXPECT_EQ(visto(denovo.id).backup, backup);
    EXPECT_FALSE(visto(denovo.id).backupNovo);
    EXPECT_EQ((*servico)->pedidos("put").size(), puts) << "nothing sent again";

    fs::rename(c("Fotos"), c("Fotos de 2024"));
    const auto renomeada = pasta("Fotos de 2024", c("Fotos de 2024"));
    rodar({renomeada});
    EXPECT_EQ(visto(renomeada.id).backup, backup) << "found by its identity";

    struct stat antes {};
    ASSERT_EQ(stat(c("Fotos de 2024").c_str(), &antes), 0);
    fs::remove_all(c("Fotos de 2024"));
    escrever("Outra/novo.jpg", "n");
    struct stat depois {};
    ASSERT_EQ(stat(c("Outra").c_str(), &depois), 0);
    SCOPED_TRACE(antes.st_ino == depois.st_ino ? "the inode was reused" : "a new inode");
    const auto nova = pasta("Outra", c("Outra"));
    rodar({nova});
    EXPECT_NE(visto(nova.id).backup, backup);
    EXPECT_TRUE(visto(nova.id).backupNovo);
}

TEST_F(EnvioTeste, ACardIsRememberedOnlyByItsNameAndEjectedWhenAsked) {
    escrever("CARTAO/DCIM/1.jpg", "1");
    for (const bool ejetar : {true, false}) {
        SCOPED_TRACE(ejetar ? "eject" : "keep");
        falso.volumes.ejetados.clear();
        auto opcoes = modelo.opcoes();
        opcoes.ejetarAoTerminar = ejetar;
        modelo.opcoes(opcoes);
        auto cartao = pasta(ejetar ? "Viagem" : "Praia", c("CARTAO"));
        cartao.cartao = true;
        rodar({cartao});
        const auto& fim = visto(cartao.id);
        EXPECT_EQ(fim.estado, Estado::concluido);
        EXPECT_EQ(Ajustes::backupDe(c("CARTAO").string() + "#" + cartao.nome), fim.backup);
        EXPECT_TRUE(fim.backupNovo) << "another name, another backup";
        EXPECT_EQ(falso.volumes.ejetados,
                  ejetar ? std::vector<fs::path>{c("CARTAO")} : std::vector<fs::path>{});
        EXPECT_EQ(modelo.feitoTexto().ends_with(" O cartão foi ejetado."), ejetar)
            << modelo.feitoTexto();
    }
    EXPECT_EQ(Ajustes::backupDe(c("CARTAO").string()), std::nullopt);
    EXPECT_EQ(Ajustes::backupDe(*modelo.identidadeDe(c("CARTAO"))), std::nullopt);
}

TEST_F(EnvioTeste, AFolderPutInsideABackupGoesUnderItsNameInFormC) {
    const auto backup = (*servico)->criarPasta("Fotos");
    const std::string decomposto = "Cafe\xcc\x81";
    const std::string composto = "Caf\xc3\xa9";
    escrever(decomposto + "/x.jpg", "xx");
    auto item = pasta(decomposto, c(decomposto));
    item.dentroDe = Ajustes::PastaPadrao{backup, "Fotos"};
    rodar({item});

    EXPECT_EQ(visto(item.id).estado, Estado::concluido);
    EXPECT_FALSE(visto(item.id).backupNovo);
    EXPECT_TRUE((*servico)->pedidos("step:folder").empty());
    const auto inventarios = (*servico)->pedidos("step:inventory");
    ASSERT_FALSE(inventarios.empty());
    EXPECT_NE(inventarios[0].corpo.find(R"("prefix":")" + composto + R"(/")"), std::string::npos)
        << inventarios[0].corpo;
    EXPECT_EQ((*servico)->conteudo(backup, composto + "/x.jpg"), "xx");
}

TEST_F(EnvioTeste, LooseFilesInABackupsRootTakeNamesThatDoNotClash) {
    struct Guardado {
        std::string caminho, conteudo;
        double msDoLocal = 0;  // stored time minus the local file's, in ms; 0: none stored
    };
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> locais;
        std::vector<Guardado> guardados;
        // Stored path -> content after the upload, for every path the case looks at.
        std::map<std::string, std::string> depois;
    };
    const std::string cem(100, 'a');
    const std::string outros100(100, 'b');
    const Caso casos[]{
        {"same size, 1.5 s apart",
         {{"a.jpg", cem}},
         {{"a.jpg", std::string(200, 'z')}, {"a 2.jpg", outros100, 1500}},
         {{"a.jpg", std::string(200, 'z')}, {"a 2.jpg", outros100}}},
        // "b 2.txt" goes first in upload order.
        {"a name given in this item is taken",
         {{"b.txt", "o novo b"}, {"b 2.txt", "b dois"}},
         {{"b.txt", "antigo"}},
         {{"b.txt", "antigo"}, {"b 2.txt", "b dois"}, {"b 3.txt", "o novo b"}}},
        {"the counter goes after the whole base",
         {{"c 2.txt", "novo"}},
         {{"c 2.txt", "antigo"}},
         {{"c 2.txt", "antigo"}, {"c 2 2.txt", "novo"}}},
        {"no extension", {{"LEIAME", "leia"}}, {{"LEIAME", "x"}}, {{"LEIAME 2", "leia"}}},
        {"the extension keeps its case",
         {{"Foto.JPG", "nova"}},
         {{"Foto.JPG", "velha!"}},
         {{"Foto 2.JPG", "nova"}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto backup = (*servico)->criarPasta(caso.nome);
        ItemFila item;
        item.nome = "Soltos";
        item.dentroDe = Ajustes::PastaPadrao{backup, "Fotos"};
        item.soltosNaRaiz = true;
        for (const auto& [nome, conteudo] : caso.locais)
            item.soltos.push_back(escrever(fs::path(caso.nome) / nome, conteudo));
        struct stat local {};
        ASSERT_EQ(stat(item.soltos[0].c_str(), &local), 0);
        const double msLocal = local.st_mtim.tv_sec * 1000.0 + local.st_mtim.tv_nsec / 1e6;
        for (const auto& guardado : caso.guardados) {
            (*servico)->guardar(
                backup, guardado.caminho, guardado.conteudo, std::nullopt,
                guardado.msDoLocal ? std::optional(msLocal + guardado.msDoLocal) : std::nullopt);
        }
        rodar({item});
        EXPECT_EQ(visto(item.id).estado, Estado::concluido);
        for (const auto& [caminho, conteudo] : caso.depois)
            EXPECT_EQ((*servico)->conteudo(backup, caminho), conteudo) << caminho;
    }
}

TEST_F(EnvioTeste, TooLittleRoomPausesAndAFailedSpaceRequestGoesOn) {
    escrever("Fotos/a.jpg", std::string(3000, 'a'));
    servico.emplace(DriveLocal::Configuracao{.limiteDeEspaco = 1000});
    const auto cheio = pasta("Fotos", c("Fotos"));
    rodar({cheio});
    const std::string motivo =
        "Não cabe no fesk.drive: faltam 2 KB. Libere espaço ou aumente o plano.";
    EXPECT_EQ(visto(cheio.id).estado, Estado::pausado);
    EXPECT_EQ(visto(cheio.id).motivo, motivo);
    EXPECT_EQ(falso.notificacoes.postadas,
              (std::vector<std::pair<std::string, std::string>>{{"Fotos: não cabe", motivo}}));
    EXPECT_TRUE((*servico)->pedidos("put").empty());

    (*servico)->programar({.rota = "step:space", .aPartirDe = 2, .status = 404});
    modelo.pausarOuContinuar(cheio.id);
    esperarOFim();
    EXPECT_EQ(visto(cheio.id).estado, Estado::concluido);
}

TEST_F(EnvioTeste, ARefusalPausesEveryActiveItemWithOneLogLineAndOneNotification) {
    struct Caso {
        int status;
        std::optional<std::string> corpo;
        std::string texto;
    };
    const Caso casos[]{
        {401, {}, "A chave não vale mais: gere outra no painel e cole nos ajustes."},
        {402, R"({"error":"Pagamento pendente"})", "Pagamento pendente"},
        {403, {}, "O fesk.drive não está ativo nesta conta."},
    };
    escrever("A/a.jpg", "a");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.status);
        falso.notificacoes.postadas.clear();
        (*servico)->limparFalhas();
        (*servico)->programar({.rota = "step:folder", .status = caso.status, .corpo = caso.corpo});
        const std::vector<ItemFila> itens{pasta("A", c("A")), pasta("B", c("A")),
                                          pasta("C", c("A"))};
        rodar(itens);
        for (const auto& item : itens) {
            EXPECT_EQ(visto(item.id).estado, Estado::pausado) << item.nome;
            EXPECT_EQ(visto(item.id).motivo, caso.texto) << item.nome;
        }
        EXPECT_EQ(
            linhasCom("] envio parado (" + std::to_string(caso.status) + "): " + caso.texto + "\n"),
            1);
        EXPECT_EQ(
            falso.notificacoes.postadas,
            (std::vector<std::pair<std::string, std::string>>{{"O envio parou", caso.texto}}));
    }
}

TEST_F(EnvioTeste, AnyOtherErrorFailsOnlyThisItemWithItsText) {
    struct Caso {
        DriveLocal::Falha falha;
        std::string texto;
    };
    const Caso casos[]{
        {{.rota = "step:folder", .status = 404}, "falha programada"},
        {{.rota = "step:inventory", .status = 200, .corpo = "não é JSON"},
         "Resposta inesperada do fesk.drive"},
    };
    escrever("A/a.jpg", "a");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        (*servico)->limparFalhas();
        (*servico)->programar(caso.falha);
        const auto falha = pasta("Falha", c("A"));
        const auto segue = pasta("Segue", c("A"));
        rodar({falha, segue});
        EXPECT_EQ(visto(falha.id).estado, Estado::falha(caso.texto));
        EXPECT_EQ(visto(segue.id).estado, Estado::concluido);
        EXPECT_EQ(linhasCom("] envio Falha falhou: " + caso.texto + "\n"), 1);
        EXPECT_TRUE(falso.notificacoes.postadas.empty());
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, ASilentServiceIsRetriedLaterAndLaterUntilAVerifiedEnd) {
    FeskTestes::ComTempoFalso tempo;
    escrever("A/a.jpg", "a");
    // Every request is tried 4 times by the client: the first silent end is a dropped connection.
    (*servico)->programar({.rota = "step:folder", .vezes = 4, .derrubar = true});
    (*servico)->programar({.rota = "step:folder", .aPartirDe = 5, .vezes = 16, .status = 500});
    const auto item = pasta("A", c("A"));
    modelo.itens({item});
    modelo.proximo();
    for (const int espera : {15, 30, 60, 120, 120}) {
        SCOPED_TRACE(espera);
        esperarOFim();
        const auto& agora = modelo.itens().at(0);
        EXPECT_EQ(agora.estado, Estado::esperando);
        EXPECT_EQ(agora.motivo, "Sem resposta do fesk.drive. Tentando de novo em " +
                                    std::to_string(espera) + " s.");
        EXPECT_EQ(modelo.servidorForaAte(), falso.agenda.agora() + espera);
        EXPECT_EQ(falso.agenda.pendentes().back(), espera);
        falso.agenda.avancar(espera - 1);
        EXPECT_EQ(modelo.itens().at(0).estado, Estado::esperando) << "nothing starts early";
        falso.agenda.avancar(1);
    }
    esperarOFim();
    EXPECT_EQ(visto(item.id).estado, Estado::concluido);
    EXPECT_EQ(linhasCom("] envio A sem servidor (0), de novo em 15 s: "), 1);
    EXPECT_EQ(linhasCom("] envio A sem servidor (500), de novo em 120 s: falha programada\n"), 2);

    // The verified end started the count again.
    (*servico)->programar({.rota = "step:folder", .aPartirDe = 22, .vezes = 4, .status = 500});
    rodar({pasta("A", c("A"))});
    EXPECT_EQ(modelo.itens().at(0).motivo, "Sem resposta do fesk.drive. Tentando de novo em 15 s.");
}

TEST_F(EnvioTeste, FilesTheServiceNeverConfirmsFailTheItemWithLogAndNotification) {
    struct Caso {
        int perdidos;
        std::string estado, notificacao;
    };
    const Caso casos[]{
        {1, "1 arquivo não conferido",
         "Um arquivo não passou na conferência. Toque em continuar para mandar só o que falta."},
        {12, "12 arquivos não conferidos",
         "12 arquivos não passaram na conferência. Toque em continuar para mandar só o que falta."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.perdidos);
        const std::string nome = "Lote" + std::to_string(caso.perdidos);
        const auto backup = (*servico)->criarPasta("Fotos " + nome);
        std::vector<std::string> caminhos;
        for (int i = 0; i < caso.perdidos; ++i) {
            const std::string arquivo = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            escrever(nome + "/" + arquivo, "x");
            caminhos.push_back(nome + "/" + arquivo);
        }
        escrever(nome + "/fica", "y");
        falso.notificacoes.postadas.clear();
        (*servico)->limparFalhas();
        // The service forgets the files right before every inventory.
        (*servico)->programar({.rota = "step:inventory", .vezes = 0, .aoChegar = [&] {
                                   for (const auto& caminho : caminhos)
                                       (*servico)->remover(backup, caminho);
                               }});
        auto item = pasta(nome, c(nome));
        item.dentroDe = Ajustes::PastaPadrao{backup, "Fotos"};
        rodar({item});
        EXPECT_EQ(visto(item.id).estado, Estado::falha(caso.estado));
        EXPECT_EQ(falso.notificacoes.postadas,
                  (std::vector<std::pair<std::string, std::string>>{
                      {"Fotos \u203A " + nome + ": não terminou", caso.notificacao}}));
        std::string primeiros;
        for (std::size_t i = 0; i < caminhos.size() && i < 10; ++i)
            primeiros += (i ? ", " : "") + caminhos[i];
        EXPECT_EQ(linhasCom("] envio " + nome + ": " + std::to_string(caso.perdidos) +
                            " sem conferência: " + primeiros + "\n"),
                  1);
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, AStoppedUploadKeepsTheStateItWasGivenAndSendsNothingMore) {
    struct Caso {
        const char* nome;
        const char* rota;
        Estado estado;
    };
    const Caso casos[]{
        {"pause during the folder request", "step:folder", Estado::pausado},
        {"pause mid-run", "put", Estado::pausado},
        {"cancel mid-run", "put", Estado::cancelado},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever(fs::path(caso.nome) / "a.jpg", std::string(1000, 'a'));
        escrever(fs::path(caso.nome) / "b.jpg", std::string(1000, 'b'));
        const std::string outra = std::string(caso.nome) + ", the next one";
        escrever(fs::path(outra) / "s.jpg", "s");
        (*servico)->limparFalhas();
        (*servico)->limparPedidos();
        // The stopped item's first call of the route stays under way until after the stop.
        FeskTestes::Retencao retencao(**servico, caso.rota);
        const auto parado = pasta("Parado", c(caso.nome));
        const auto seguinte = pasta("Seguinte", c(outra));
        modelo.itens({parado, seguinte});
        modelo.proximo();
        processarAte([&] { return retencao.segurados() == 1; });
        if (caso.estado == Estado::cancelado) {
            modelo.cancelar(parado.id);
        } else {
            modelo.pausarOuContinuar(parado.id);
        }
        EXPECT_EQ(modelo.itens().at(1).estado, Estado::esperando)
            << "nothing starts before the stopped upload has ended";
        retencao.soltar();
        processarAte([&] { return visto(seguinte.id).estado != Estado::esperando; });
        esperarOFim();
        EXPECT_EQ(visto(parado.id).estado, caso.estado);
        EXPECT_EQ(visto(parado.id).motivo, std::nullopt);
        EXPECT_TRUE(visto(parado.id).arquivos.empty());
        EXPECT_EQ(visto(seguinte.id).estado, Estado::concluido);
        // The stopped item keeps its folder, which got its preparation's inventory when the run
        // went that far, and no verification pass.
        const auto pastaParada = visto(parado.id).backup;
        ASSERT_TRUE(pastaParada);
        int inventarios = 0;
        for (const auto& pedido : (*servico)->pedidos("step:inventory")) {
            if (pedido.corpo.find(*pastaParada) != std::string::npos) ++inventarios;
        }
        EXPECT_EQ(inventarios, caso.rota == std::string("put") ? 1 : 0);
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, APausedItemKeepsTheBytesItShowedWhileTheNextOneRuns) {
    escrever("Grande/a.bin", std::string(4 << 20, 'a'));
    escrever("Pequena/p.txt", "p");
    // The service reads none of the held body: every byte shown is still in flight at the pause.
    FeskTestes::Retencao retencao(**servico, "put");
    const auto grande = pasta("Grande", c("Grande"));
    const auto pequena = pasta("Pequena", c("Pequena"));
    modelo.itens({grande, pequena});
    modelo.proximo();
    const auto tique = [&] { falso.agenda.avancar(0.5); };
    processarAte([&] {
        tique();
        return modelo.itens().at(0).feito > 0;
    });
    const std::int64_t mostrados = modelo.itens().at(0).feito;

    modelo.pausarOuContinuar(grande.id);
    // The stopped upload drops its bytes in flight at once, but its end waits for the event loop:
    // the clock ticks in between.
    QElapsedTimer espera;
    espera.start();
    while (espera.elapsed() < 1000) {
        tique();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    processarAte([&] {
        tique();
        return visto(pequena.id).estado == Estado::concluido;
    });
    EXPECT_EQ(modelo.itens().at(0).estado, Estado::pausado);
    EXPECT_EQ(modelo.itens().at(0).feito, mostrados);
    EXPECT_EQ(modelo.feitoGeral(), mostrados + 1) << "the header's figure";
}

TEST_F(EnvioTeste, AFolderAnswerThatComesAfterAPauseIsKeptAndContinuingMakesNoSecondFolder) {
    struct Caso {
        const char* nome;
        bool continuaComARespostaRetida;
    };
    for (const auto& caso : {Caso{"Continued while held", true}, Caso{"Continued later", false}}) {
        SCOPED_TRACE(caso.nome);
        escrever(fs::path(caso.nome) / "a.jpg", "a");
        (*servico)->limparFalhas();
        FeskTestes::Retencao respostaDaPasta(**servico, "step:folder");
        const auto item = pasta(caso.nome, c(caso.nome));
        modelo.itens({item});
        modelo.proximo();
        processarAte([&] { return respostaDaPasta.segurados() == 1; });
        modelo.pausarOuContinuar(item.id);
        if (caso.continuaComARespostaRetida) modelo.pausarOuContinuar(item.id);
        respostaDaPasta.soltar();
        if (!caso.continuaComARespostaRetida) {
            processarAte([&] { return modelo.itens().at(0).backup.has_value(); });
            EXPECT_EQ(modelo.itens().at(0).estado, Estado::pausado);
            EXPECT_TRUE(modelo.itens().at(0).backupNovo);
            modelo.pausarOuContinuar(item.id);
        }
        processarAte([&] { return visto(item.id).estado == Estado::concluido; });
        EXPECT_EQ(backupsChamados(caso.nome), 1);
        EXPECT_EQ((*servico)->conteudo(*visto(item.id).backup, "a.jpg"), "a");
        EXPECT_TRUE(visto(item.id).backupNovo);
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, CancellingBeforeTheInventoryDeletesTheNewFolderAndSaysSoOnceItIsGone) {
    escrever("Nova/a.jpg", "a");
    FeskTestes::Retencao inventario(**servico, "step:inventory");
    FeskTestes::Retencao descarte(**servico, "step:discard");
    const auto item = pasta("Nova", c("Nova"));
    modelo.itens({item});
    modelo.proximo();
    processarAte([&] { return inventario.segurados() == 1; });
    const auto backup = modelo.itens().at(0).backup;
    ASSERT_TRUE(backup);
    EXPECT_TRUE(modelo.itens().at(0).backupNovo) << "made for this item";

    modelo.pedirCancelar(item.id);
    ASSERT_EQ(modelo.cancelando(), item.id);
    modelo.confirmarCancelar(item.id, true);
    processarAte([&] { return inventario.segurados() == 1 && descarte.segurados() == 1; });
    const auto descartes = (*servico)->pedidos("step:discard");
    ASSERT_EQ(descartes.size(), 1u);
    EXPECT_EQ(descartes[0].corpo,
              R"({"all":true,"folderId":")" + *backup + R"(","paths":[],"step":"discard"})");
    rodarEventosPor(200);
    EXPECT_EQ(modelo.aviso(), std::nullopt) << "not before the service answered";
    EXPECT_EQ(backupsChamados("Nova"), 1);

    inventario.soltar();
    descarte.soltar();
    processarAte([&] { return modelo.aviso() == "Excluído"; });
    EXPECT_EQ(backupsChamados("Nova"), 0);
    EXPECT_EQ(visto(item.id).estado, Estado::cancelado);
}

TEST_F(EnvioTeste, AFolderMadeForTheItemIsNotItsAloneOnceItHoldsACompleteFileOfAnother) {
    for (const bool incompleto : {false, true}) {
        SCOPED_TRACE(incompleto ? "a record that may lack files" : "a complete record");
        const std::string nome = incompleto ? "Incompleta" : "Completa";
        escrever(fs::path(nome) / "a.jpg", "a");
        // The first run stops at the inventory, once the folder is made.
        const auto feitos = static_cast<int>((*servico)->pedidos("step:inventory").size());
        std::optional<FeskTestes::Retencao> inventario(std::in_place, **servico, "step:inventory",
                                                       feitos + 1);
        const auto item = pasta(nome, c(nome));
        modelo.itens({item});
        modelo.proximo();
        processarAte([&] { return inventario->segurados() == 1; });
        modelo.pausarOuContinuar(item.id);
        inventario.reset();
        ASSERT_TRUE(modelo.itens().at(0).backupNovo);
        if (incompleto) modelo.diario().duvidar(item.id);
        (*servico)->guardar(*modelo.itens().at(0).backup, "outro.jpg", "de outro item");

        modelo.pausarOuContinuar(item.id);
        processarAte([&] { return visto(item.id).estado == Estado::concluido; });
        EXPECT_FALSE(visto(item.id).backupNovo);
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, ACheckCutShortByACancelIsReportedAndItsFileGoesWithTheRest) {
    const auto backup = (*servico)->criarPasta("Fotos");
    (*servico)->guardar(backup, "antes.jpg", "de outro backup");
    escrever("Viagem/x.jpg", "xx");
    escrever("Viagem/a.jpg", std::string(1 << 20, 'a'));
    auto item = pasta("Viagem", c("Viagem"));
    item.dentroDe = Ajustes::PastaPadrao{backup, "Fotos"};
    // x.jpg is checked and confirmed while a.jpg still goes up; a.jpg's check is held.
    (*servico)->programar({.rota = "put", .vezes = 0, .bytesPorSegundo = 1 << 20});
    FeskTestes::Retencao conferencia(**servico, "step:verify", 2);
    modelo.itens({item});
    modelo.proximo();
    processarAte([&] { return conferencia.segurados() == 1; });

    modelo.pedirCancelar(item.id);
    modelo.confirmarCancelar(item.id, true);
    processarAte([&] { return modelo.aviso().has_value(); });
    EXPECT_EQ(modelo.aviso(), "Excluído");
    EXPECT_EQ(corpos("step:fail"), std::vector<std::string>{falha({"Viagem/a.jpg"})});
    EXPECT_EQ(corpos("step:discard"),
              std::vector<std::string>{descarte(backup, R"("Viagem/a.jpg","Viagem/x.jpg")")});
    EXPECT_EQ(linhasCom("] cancelar Viagem: o que subiu pouco antes"), 0);
    EXPECT_EQ(linhasCom("] cancelado e excluído do fesk.drive: Viagem (1 arquivos)\n"), 1)
        << "only x.jpg was complete";
    // The service ends the check it held: nothing is left to complete.
    conferencia.soltar();
    rodarEventosPor(300);
    EXPECT_FALSE((*servico)->arquivo(backup, "Viagem/a.jpg"));
    EXPECT_FALSE((*servico)->arquivo(backup, "Viagem/x.jpg"));
    EXPECT_TRUE((*servico)->arquivo(backup, "antes.jpg"));
}

TEST_F(EnvioTeste, UploadsInFlightAtACancelAreReportedOrDiscardedAndTheBackupIsOfferedAgain) {
    struct Caso {
        const char* nome;
        bool excluir;
        // The cancel comes from a later process, which knows nothing of the first one's uploads.
        bool reaberto;
    };
    const Caso casos[] = {
        {"delete", true, false},
        {"keep", false, false},
        {"delete after a restart", true, true},
        {"keep after a restart", false, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string nome = std::string("Base ") + caso.nome;
        const auto backup = (*servico)->criarPasta(nome);
        (*servico)->guardar(backup, "b1.bin", "b1");
        (*servico)->guardar(backup, "b2.bin", "b2");
        std::vector<std::string> caminhos;
        for (int i = 1; i <= 12; ++i) {
            const std::string arquivo = (i < 10 ? "f0" : "f") + std::to_string(i) + ".bin";
            escrever(fs::path(nome) / arquivo, arquivo);
            caminhos.push_back(arquivo);
        }
        (*servico)->limparPedidos();
        (*servico)->limparFalhas();
        auto item = pasta(nome, c(nome));
        item.backup = backup;
        {
            // Three files are confirmed; the other nine are registered, and those that went up
            // are held: nothing more is confirmed.
            FeskTestes::Retencao puts(**servico, "put", 4, 0);
            modelo.itens({item});
            modelo.proximo();
            processarAte([&] {
                return puts.segurados() >= 5 &&
                       modelo.diario().registro(item.id).enviados->size() == 3;
            });
            const auto confirmados = modelo.diario().registro(item.id).enviados->textos();
            std::vector<std::string> abertos;
            std::set_difference(caminhos.begin(), caminhos.end(), confirmados.begin(),
                                confirmados.end(), std::back_inserter(abertos));
            std::string todos;
            for (const auto& caminho : caminhos)
                todos += (todos.empty() ? "\"" : ",\"") + caminho + "\"";
            std::string incompletos;
            for (const auto& caminho : abertos)
                incompletos += (incompletos.empty() ? "\"" : ",\"") + caminho + "\"";
            const auto fail = falha(abertos);
            (*servico)->limparPedidos();

            std::optional<ModeloAberto> depois;
            Modelo* cancela = &modelo;
            if (caso.reaberto) {
                modelo.pausarOuContinuar(item.id);
                processarAte([&] { return !FeskTestes::diarioNoDisco()[item.id].enviando; });
                depois.emplace(geometria, ambiente());
                depois->retomarFilaGuardada();
                cancela = &*depois;
            }
            cancela->pedirCancelar(item.id);
            cancela->confirmarCancelar(item.id, caso.excluir);
            if (caso.excluir) {
                processarAte([&] { return cancela->aviso().has_value(); });
                EXPECT_EQ(cancela->aviso(), "Excluído");
                EXPECT_EQ(
                    linhasCom("] cancelado e excluído do fesk.drive: " + nome + " (3 arquivos)\n"),
                    1)
                    << "the complete files; the service deleted 12 records";
            } else {
                processarAte([&] {
                    return !(*servico)
                                ->pedidos(caso.reaberto ? "step:discard" : "step:fail")
                                .empty();
                });
                // Long enough for a request sent after it to have arrived.
                rodarEventosPor(300);
            }
            EXPECT_EQ(corpos("step:fail"),
                      caso.reaberto ? std::vector<std::string>{} : std::vector<std::string>{fail});
            std::vector<std::string> descartes;
            if (caso.excluir) {
                descartes.push_back(descarte(backup, todos));
            } else if (caso.reaberto) {
                descartes.push_back(descarte(backup, incompletos));
            }
            EXPECT_EQ(corpos("step:discard"), descartes);
            EXPECT_EQ((*servico)->pedidos("step:inventory").size(),
                      caso.excluir || caso.reaberto ? 1u : 0u);
            for (const auto& caminho : caminhos) {
                const auto arquivo = (*servico)->arquivo(backup, caminho);
                const bool confirmado =
                    std::binary_search(confirmados.begin(), confirmados.end(), caminho);
                if (caso.excluir || (caso.reaberto && !confirmado)) {
                    EXPECT_FALSE(arquivo) << caminho;
                } else {
                    ASSERT_TRUE(arquivo) << caminho;
                    EXPECT_EQ(arquivo->status, confirmado ? "ready" : "failed") << caminho;
                }
            }
            EXPECT_EQ((*servico)->conteudo(backup, "b1.bin"), "b1");
            EXPECT_EQ((*servico)->conteudo(backup, "b2.bin"), "b2");
        }
        // Nothing of the backup is uploading: the search offers it again.
        const auto indice = (*servico).api().indice(std::nullopt);
        ASSERT_TRUE(indice);
        const auto linha = std::find_if(indice->backups.begin(), indice->backups.end(),
                                        [&](const auto& pasta) { return pasta.id == backup; });
        ASSERT_NE(linha, indice->backups.end());
        EXPECT_FALSE(linha->uploading);
        const auto achados = FeskCore::BuscaLocal::resultados(*indice, nome, false);
        EXPECT_TRUE(std::any_of(achados.begin(), achados.end(),
                                [&](const auto& achado) { return achado.id == backup; }));
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, AFailedRowsDeletionLeavesWhatALaterVerifiedRowOfTheSameFolderHas) {
    for (const bool reaberto : {false, true}) {
        const std::string nome = reaberto ? "Nova depois" : "Nova";
        SCOPED_TRACE(nome);
        for (const auto* arquivo : {"d1.bin", "d2.bin", "d3.bin"})
            escrever(fs::path(nome) / arquivo, arquivo);
        // The folder was made for the first row at an earlier try.
        const auto backup = (*servico)->criarPasta(nome);
        // The service loses d3.bin right before every inventory of the first row's run.
        (*servico)->limparFalhas();
        (*servico)->programar({.rota = "step:inventory", .vezes = 0, .aoChegar = [&] {
                                   (*servico)->remover(backup, "d3.bin");
                               }});
        auto falhou = pasta(nome, c(nome));
        falhou.backup = backup;
        falhou.backupNovo = true;
        rodar({falhou});
        ASSERT_EQ(visto(falhou.id).estado, Estado::falha("1 arquivo não conferido"));
        (*servico)->limparFalhas();

        // The same folder again: it goes into the failed row's folder, finds d1 and d2 there and
        // sends d3.
        const auto denovo = pasta(nome, c(nome));
        modelo.itens({modelo.itens().at(0), denovo});
        modelo.proximo();
        processarAte([&] { return visto(denovo.id).estado == Estado::concluido; });
        ASSERT_EQ(visto(denovo.id).backup, backup);
        ASSERT_EQ((*servico)->conteudo(backup, "d3.bin"), "d3.bin");
        (*servico)->limparPedidos();

        Modelo* cancela = &modelo;
        std::optional<ModeloAberto> depois;
        if (reaberto) {
            // The finished row is not saved: only the journal tells what it has.
            const std::string linha = R"("item":")" +
                                      falhou.id.toString(QUuid::WithoutBraces).toStdString() +
                                      R"(","deOutros")";
            processarAte([&] {
                falso.agenda.avancar(0.5);
                return Disco::ler(Modelo::arquivoDoDiario()).value_or("").find(linha) !=
                       std::string::npos;
            });
            depois.emplace(geometria, ambiente());
            depois->retomarFilaGuardada();
            ASSERT_EQ(depois->itens().size(), 1u);
            cancela = &*depois;
        }
        cancela->pedirCancelar(falhou.id);
        cancela->confirmarCancelar(falhou.id, true);
        processarAte([&] { return cancela->aviso().has_value(); });
        EXPECT_TRUE((*servico)->pedidos("step:discard").empty()) << "not a file, nor the folder";
        EXPECT_EQ(cancela->aviso(), "Não deu para excluir");
        EXPECT_EQ(cancela->itens().at(0).motivo,
                  "Não deu para excluir: ficaram 3 arquivos que outro envio do mesmo backup também "
                  "tem. Exclua pelo painel, se quiser.");
        for (const auto* arquivo : {"d1.bin", "d2.bin", "d3.bin"})
            EXPECT_EQ((*servico)->conteudo(backup, arquivo), arquivo);
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, LooseFilesRenamedInTheRootAreDeletedByTheNamesTheyWentUpAs) {
    for (const bool linhaErrada : {false, true}) {
        const std::string nome = linhaErrada ? "Raiz com linha errada" : "Raiz";
        SCOPED_TRACE(nome);
        const auto backup = (*servico)->criarPasta(nome);
        // Held before the item: another IMG.jpg, and the name a guess would give foto.jpg.
        (*servico)->guardar(backup, "IMG.jpg", "outra imagem");
        (*servico)->guardar(backup, "foto 2.jpg", "outra foto");
        ItemFila item;
        item.nome = "Soltos";
        item.dentroDe = Ajustes::PastaPadrao{backup, nome};
        item.soltosNaRaiz = true;
        item.soltos = {escrever(fs::path(nome) / "IMG.jpg", "img"),
                       escrever(fs::path(nome) / "foto.jpg", "foto")};
        (*servico)->limparPedidos();
        (*servico)->limparFalhas();
        // Both files are confirmed: the verification's inventory, after the preparation's, is
        // held.
        FeskTestes::Retencao segura(**servico, "step:inventory", 2);
        modelo.itens({item});
        modelo.proximo();
        processarAte([&] { return segura.segurados() == 1; });
        EXPECT_EQ((*servico)->conteudo(backup, "IMG 2.jpg"), "img");
        if (linhaErrada) modelo.diario().anotar(item.id, "foto 2.jpg");

        modelo.pedirCancelar(item.id);
        modelo.confirmarCancelar(item.id, true);
        processarAte([&] { return modelo.aviso().has_value(); });
        EXPECT_EQ(corpos("step:discard"),
                  std::vector<std::string>{descarte(backup, R"("IMG 2.jpg","foto.jpg")")});
        if (linhaErrada) {
            EXPECT_EQ(modelo.aviso(), "Excluído em parte");
            EXPECT_EQ(modelo.itens().at(0).motivo,
                      "Excluído em parte: ficou 1 arquivo do registro que não está na origem. "
                      "Exclua pelo painel, se quiser.");
        } else {
            EXPECT_EQ(modelo.aviso(), "Excluído") << "what the item added is all gone";
        }
        EXPECT_EQ((*servico)->conteudo(backup, "IMG.jpg"), "outra imagem");
        EXPECT_EQ((*servico)->conteudo(backup, "foto 2.jpg"), "outra foto");
        modelo.itens({});
        falso.agenda.avancar(4);
    }
}

TEST_F(EnvioTeste, AFolderAnsweredAsTheModelEndsIsAskedForAgainAtTheNextLaunch) {
    escrever("Gemea/a.jpg", "a");
    // Answered about a second after it was asked: after the model began to end.
    (*servico)->programar({.rota = "step:folder", .demora = 1});
    auto primeiro = std::make_unique<ModeloAberto>(geometria, ambiente());
    const auto item = pasta("Gemea", c("Gemea"));
    primeiro->itens({item});
    primeiro->proximo();
    processarAte([&] { return !(*servico)->pedidos("step:folder").empty(); });
    primeiro.reset();
    (*servico)->limparFalhas();
    EXPECT_EQ(backupsChamados("Gemea"), 1);

    ModeloAberto depois(geometria, ambiente());
    FeskTestes::acompanhar(depois, vistos);
    depois.retomarFilaGuardada();
    processarAte([&] { return visto(item.id).estado == Estado::concluido; });
    EXPECT_EQ(backupsChamados("Gemea"), 1) << "no empty twin";
    const auto pedidos = (*servico)->pedidos("step:folder");
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_NE(pedidos[1].corpo.find(R"("remoteId":"drive:)"), std::string::npos)
        << pedidos[1].corpo;
    EXPECT_TRUE(visto(item.id).backupNovo) << "still the folder made for it";
}

TEST_F(EnvioTeste, WhatAnItemAddedOutlivesARestartAndIsAllItsDeletionRemoves) {
    escrever("Fotos/a.txt", "antigo");
    escrever("Fotos/b.txt", "fica");
    const auto antes = pasta("Fotos", c("Fotos"));
    rodar({antes});
    ASSERT_EQ(visto(antes.id).estado, Estado::concluido);
    const auto backup = *visto(antes.id).backup;

    // a.txt changes and two files come; the large one goes up slowly, and the item is paused once
    // the small ones are confirmed and in the journal, and its upload has ended.
    escrever("Fotos/a.txt", "novo");
    escrever("Fotos/c.txt", "novo");
    escrever("Fotos/d.bin", std::string(4 << 20, 'd'));
    // Over a minute for the large file, in pieces of about a second.
    (*servico)->programar({.rota = "put", .vezes = 0, .bytesPorSegundo = 50000});
    const auto item = pasta("Fotos", c("Fotos"));
    modelo.itens({item});
    modelo.proximo();
    // The clock's next tick (of fake time) writes it once the model has it.
    processarAte([&] {
        falso.agenda.avancar(0.5);
        auto enviados = FeskTestes::diarioNoDisco()[item.id].enviados;
        std::sort(enviados.begin(), enviados.end());
        return enviados == std::vector<std::string>{"a.txt", "c.txt"};
    });
    modelo.pausarOuContinuar(item.id);
    processarAte([&] { return !FeskTestes::diarioNoDisco()[item.id].enviando; });

    // A new launch from the saved settings; its paused item is cancelled with deletion.
    Modelo depois(geometria, ambiente());
    depois.retomarFilaGuardada();
    ASSERT_EQ(depois.itens().size(), 1u);
    const auto restaurado = depois.itens()[0];
    EXPECT_EQ(restaurado.estado, Estado::pausado);
    EXPECT_EQ(restaurado.backup, backup);
    depois.pedirCancelar(restaurado.id);
    depois.confirmarCancelar(restaurado.id, true);
    processarAte([&] { return depois.aviso().has_value(); });
    const auto descartes = (*servico)->pedidos("step:discard");
    ASSERT_EQ(descartes.size(), 1u);
    // d.bin's upload, left unfinished by the earlier process, goes too.
    EXPECT_EQ(descartes[0].corpo, R"({"all":false,"folderId":")" + backup +
                                      R"(","paths":["c.txt","d.bin"],"step":"discard"})");
    EXPECT_FALSE((*servico)->arquivo(backup, "d.bin"));
    EXPECT_FALSE((*servico)->conteudo(backup, "c.txt"));
    // Sent over the earlier backup's copy: the backup keeps a version of it, and the row says so.
    EXPECT_EQ((*servico)->conteudo(backup, "a.txt"), "novo");
    EXPECT_EQ((*servico)->conteudo(backup, "b.txt"), "fica");
    EXPECT_EQ(depois.aviso(), "Excluído em parte");
    ASSERT_EQ(depois.itens().size(), 1u);
    EXPECT_EQ(depois.itens()[0].estado, Estado::pausado);
    EXPECT_EQ(depois.itens()[0].motivo,
              "Excluído em parte: ficou 1 arquivo que já tinha versão anterior no backup. Exclua "
              "pelo painel, se quiser.");
    EXPECT_EQ(linhasCom("] cancelado e excluído do fesk.drive: Fotos (1 arquivos)\n"), 1);
    EXPECT_EQ(linhasCom("] cancelar Fotos: ficou 1 arquivo que já tinha versão anterior no "
                        "backup\n"),
              1);
}

TEST_F(EnvioTeste, ARunWaitsForItsStartToBeOnTheDiskBeforeAnyFileGoesUp) {
    escrever("Fotos/a.jpg", "a");
    // The journal is a pipe: its thread waits at the opening until the test reads.
    const auto diario = Modelo::arquivoDoDiario();
    fs::create_directories(diario.parent_path());
    ASSERT_EQ(mkfifo(diario.c_str(), 0600), 0) << std::strerror(errno);
    const auto item = pasta("Fotos", c("Fotos"));
    modelo.itens({item});
    modelo.proximo();
    processarAte([&] { return !(*servico)->pedidos("step:space").empty(); });
    // Long enough for a request sent now to have arrived.
    rodarEventosPor(500);
    EXPECT_TRUE((*servico)->pedidos("step:register").empty()) << "a file went before its start";
    EXPECT_TRUE((*servico)->pedidos("put").empty());

    std::string lido;
    const int leitor = ::open(diario.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0) << std::strerror(errno);
    QElapsedTimer relogio;
    relogio.start();
    while (!lido.ends_with('\n') && relogio.elapsed() < 10000) {
        char bloco[4096];
        const auto n = ::read(leitor, bloco, sizeof bloco);
        if (n > 0) {
            lido.append(bloco, static_cast<std::size_t>(n));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ::close(leitor);
    fs::remove(diario);
    EXPECT_EQ(lido, R"({"item":")" + item.id.toString(QUuid::WithoutBraces).toStdString() +
                        R"(","anteriores":[],"enviando":true})"
                        "\n");
    processarAte([&] { return visto(item.id).estado == Estado::concluido; });
    EXPECT_EQ((*servico)->conteudo(*visto(item.id).backup, "a.jpg"), "a");
}

TEST_F(EnvioTeste, AJournalThatCannotBeWrittenIsToldOnceAndTheUploadGoesOn) {
    for (const bool noMeio : {false, true}) {
        const std::string nome = noMeio ? "Meio" : "Inicio";
        SCOPED_TRACE(nome);
        for (const auto* arquivo : {"a.jpg", "b.jpg", "c.jpg"})
            escrever(fs::path(nome) / arquivo, arquivo);
        const auto diario = Modelo::arquivoDoDiario();
        // The third file's upload waits while two are confirmed and in the journal.
        (*servico)->limparFalhas();
        (*servico)->limparPedidos();
        std::optional<FeskTestes::Retencao> retencao;
        if (noMeio) retencao.emplace(**servico, "put", 3);
        // Nothing can be written where the journal goes: from the start, or once two files are in.
        if (!noMeio) fs::create_directories(diario);
        const auto item = pasta(nome, c(nome));
        modelo.itens({item});
        modelo.proximo();
        if (noMeio) {
            processarAte([&] {
                falso.agenda.avancar(0.5);
                return retencao->segurados() == 1 &&
                       FeskTestes::diarioNoDisco()[item.id].enviados.size() == 2;
            });
            EXPECT_EQ(visto(item.id).motivo, std::nullopt);
            fs::remove(diario);
            fs::create_directories(diario);
            // The run ends with a last look at the backup, and a record dropped at its end is
            // never written: that look waits until the journal's writer has tried the third
            // file's line.
            const FeskTestes::Retencao ultimoInventario(
                **servico, "step:inventory",
                static_cast<int>((*servico)->pedidos("step:inventory").size()) + 1);
            retencao->soltar();
            processarAte([&] {
                falso.agenda.avancar(0.5);
                return visto(item.id).motivo.has_value();
            });
        }
        processarAte([&] {
            falso.agenda.avancar(0.5);
            return visto(item.id).estado == Estado::concluido;
        });
        EXPECT_EQ((*servico)->conteudo(*visto(item.id).backup, "c.jpg"), "c.jpg");
        EXPECT_EQ(visto(item.id).motivo, Modelo::motivoRegistroNaoGravado);
        EXPECT_EQ(linhasCom("] envio " + nome + ": registro do envio não gravado em " +
                            diario.string() + "\n"),
                  1);
        fs::remove_all(diario);
    }
}

TEST_F(EnvioTeste, ASourceDeletedOrEmptiedMidRunIsNeverDone) {
    struct Caso {
        const char* nome;
        bool apagar;
        Estado estado;
        std::optional<std::string> motivo;
    };
    const Caso casos[]{
        {"deleted", true, Estado::pausado, Modelo::motivoDiscoDesconectado},
        {"emptied", false, Estado::falha("pasta vazia"), std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        escrever(fs::path(caso.nome) / "a.jpg", "a");
        escrever(fs::path(caso.nome) / "b.jpg", "b");
        (*servico)->limparFalhas();
        // Once both files have gone up and before the verification pass looks again.
        (*servico)->programar({.rota = "step:verify", .aoChegar = [&] {
                                   if (caso.apagar) {
                                       fs::remove_all(c(caso.nome));
                                   } else {
                                       fs::remove(c(caso.nome) / "a.jpg");
                                       fs::remove(c(caso.nome) / "b.jpg");
                                   }
                               }});
        const auto item = pasta(caso.nome, c(caso.nome));
        rodar({item});
        EXPECT_EQ(visto(item.id).estado, caso.estado);
        EXPECT_EQ(visto(item.id).motivo, caso.motivo);
        modelo.itens({});
    }
}

TEST_F(EnvioTeste, LooseFilesGoneMidUploadEndUnreadableWithNoMoreRequests) {
    struct Caso {
        std::string nome;
        const char* rota;
        std::optional<int> status;
        // The PUTs that reach the service, and the retry waits before the files are found gone.
        std::size_t puts;
        std::vector<double> esperas;
    };
    const Caso casos[]{
        // Gone before any transfer, or while the first try of each is refused.
        {"Antes", "step:register", std::nullopt, 0, {}},
        {"Recusados", "put", 500, 2, {2, 2}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::ComTempoFalso tempo;
        const std::vector<fs::path> soltos{escrever(caso.nome + "/a.jpg", "aaa"),
                                           escrever(caso.nome + "/b.jpg", "bbbb")};
        (*servico)->limparFalhas();
        (*servico)->limparPedidos();
        falso.notificacoes.postadas.clear();
        // The files go once every first try has arrived: the refused ones are held until then,
        // so neither upload can find them gone before it sends.
        const auto chegadas = std::make_shared<std::atomic<std::size_t>>(0);
        const std::size_t sumirNa = std::max<std::size_t>(caso.puts, 1);
        DriveLocal::Servidor* servidor = &**servico;
        (*servico)->programar({.rota = caso.rota,
                               .vezes = 0,
                               .status = caso.status,
                               .segurar = caso.puts > 1,
                               .aoChegar = [soltos, chegadas, sumirNa, servidor, rota = caso.rota] {
                                   if (++*chegadas != sumirNa) return;
                                   for (const auto& solto : soltos)
                                       fs::remove(solto);
                                   servidor->largar(rota);
                               }});
        ItemFila item;
        item.nome = caso.nome;
        item.soltos = soltos;
        rodar({item});

        EXPECT_EQ(visto(item.id).estado, Estado::falha("2 itens que o computador não deixou ler"));
        EXPECT_EQ((*servico)->pedidos("put").size(), caso.puts);
        EXPECT_EQ(FeskTestes::pausasEntreTentativas(*tempo), caso.esperas);
        EXPECT_EQ((*servico)->pedidos("step:register").size(), 1u) << "never registered again";
        EXPECT_EQ(linhasCom("] envio " + caso.nome + ": sem leitura: a.jpg, b.jpg\n"), 1);
        EXPECT_EQ(falso.notificacoes.postadas, (std::vector<std::pair<std::string, std::string>>{
                                                   {caso.nome + ": não terminou",
                                                    "O computador não deixou ler a.jpg e mais 1. "
                                                    "Confira as permissões ou o disco. "}}));
        modelo.itens({});
    }
}

// Writes `conteudo` at `relativo` under `pasta` one folder at a time: a path this long is past
// what the system takes whole.
void escreverFundo(const fs::path& pasta, std::string_view relativo, const std::string& conteudo) {
    int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto barra = relativo.find('/'); barra != std::string_view::npos;
         barra = relativo.find('/')) {
        const std::string nome(relativo.substr(0, barra));
        mkdirat(fd, nome.c_str(), 0755);
        const int filha = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = filha;
        relativo.remove_prefix(barra + 1);
    }
    const int arquivo =
        openat(fd, std::string(relativo).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    close(fd);
    ASSERT_GE(arquivo, 0) << std::strerror(errno);
    EXPECT_EQ(write(arquivo, conteudo.data(), conteudo.size()),
              static_cast<ssize_t>(conteudo.size()));
    close(arquivo);
}

TEST_F(EnvioTeste, ANameTheServiceCannotTakeIsLeftOutNamedAndTheRestGoesUpVerified) {
    modelo.temChave(true);
    std::string fundo;
    for (int i = 0; i < 21; ++i)
        fundo += std::string(200, 'd') + "/";
    fundo += "f.bin";
    struct Caso {
        std::string pasta;
        // The file left out, as bytes, as the log shows it and as its row does; the dropped
        // folder's own name for a folder so named.
        std::string recusado, mostrado, naLinha;
        // The other files, sent.
        std::vector<std::string> resto;
        // Dropped as loose files, which are never scanned again.
        bool soltos = false;
    };
    const Caso casos[]{
        {"NaoUtf8",
         "inv\xff\xfe.bin",
         "inv\\xff\\xfe.bin",
         "inv\\xff\\xfe.bin",
         {"a.txt", "sub/b.txt"}},
        {"Longo", fundo, fundo, "\u2026/f.bin", {"a.txt", "sub/b.txt"}},
        {"SoRecusado", "inv\xff\xfe.bin", "inv\\xff\\xfe.bin", "inv\\xff\\xfe.bin", {}},
        {"Pasta\xff\xfe", "Pasta\xff\xfe", "Pasta\\xff\\xfe", "Pasta\\xff\\xfe", {}},
        {"Soltos",
         "inv\xff\xfe.bin",
         "inv\\xff\\xfe.bin",
         "inv\\xff\\xfe.bin",
         {"a.txt", "sub/b.txt"},
         true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mostrado.substr(0, 20));
        (*servico)->limparPedidos();
        falso.notificacoes.postadas.clear();
        const auto raiz = c(caso.pasta);
        fs::create_directories(raiz);
        std::int64_t total = 0;
        for (const auto& arquivo : caso.resto) {
            escrever(caso.pasta + "/" + arquivo, arquivo);
            total += static_cast<std::int64_t>(arquivo.size());
        }
        QUuid id;
        if (caso.recusado == caso.pasta) {
            escrever(caso.pasta + "/c.txt", "c");
            modelo.receber({CaminhoLocal::paraUrl(raiz)});
            ASSERT_EQ(modelo.itens().size(), 1u) << "the drop makes an item";
            id = modelo.itens().front().id;
            esperarOFim();
        } else if (caso.soltos) {
            escreverFundo(raiz, caso.recusado, "r");
            ItemFila item;
            item.nome = caso.pasta;
            item.soltos = {raiz / caso.recusado};
            for (const auto& arquivo : caso.resto)
                item.soltos.push_back(raiz / arquivo);
            id = item.id;
            rodar({item});
        } else {
            escreverFundo(raiz, caso.recusado, "r");
            const auto item = pasta(caso.pasta, raiz);
            id = item.id;
            rodar({item});
        }

        const ItemFila fim = visto(id);
        const std::string motivo = "O fesk.drive não aceita o nome de " + caso.naLinha +
                                   ". Mude o nome ou encurte o caminho.";
        EXPECT_EQ(fim.estado, Estado::falha("1 nome que o fesk.drive não aceita"));
        EXPECT_EQ(fim.motivo, motivo) << "named in its row, notifications or not";
        EXPECT_EQ(falso.notificacoes.postadas, (std::vector<std::pair<std::string, std::string>>{
                                                   {fim.rotulo() + ": não terminou", motivo}}));
        EXPECT_EQ(linhasCom("] envio " + fim.nome + ": nomes recusados: " + caso.mostrado + "\n"),
                  1);
        if (caso.resto.empty()) {
            EXPECT_TRUE((*servico)->pedidos("step:folder").empty()) << "no folder made for nothing";
        } else {
            ASSERT_TRUE(fim.backup);
            std::vector<std::pair<std::string, std::string>> guardados;
            for (const auto& guardado : (*servico).api().inventario(*fim.backup, ""))
                guardados.emplace_back(guardado.path, guardado.status);
            std::sort(guardados.begin(), guardados.end());
            const std::string b = caso.soltos ? "b.txt" : "sub/b.txt";
            EXPECT_EQ(guardados, (std::vector<std::pair<std::string, std::string>>{
                                     {"a.txt", "ready"}, {b, "ready"}}));
            EXPECT_EQ(fim.total, total) << "only what can go is counted";
            EXPECT_EQ(fim.feito, total);
            EXPECT_EQ(fim.arquivosProntos, 2);
        }

        const auto puts = (*servico)->pedidos("put").size();
        modelo.pausarOuContinuar(id);
        esperarOFim();
        EXPECT_EQ(visto(id).estado, fim.estado) << "continuing ends the same way";
        EXPECT_EQ(visto(id).motivo, motivo);
        EXPECT_EQ((*servico)->pedidos("put").size(), puts) << "and sends nothing again";
        modelo.itens({});
    }
}

TEST(EnvioSemModelo, TheRetryTimerGoesWithTheModel) {
    FeskTestes::CasaTemporaria casa;
    FeskTestes::ComTempoFalso tempo;
    FeskTestes::ServicoLocal servico;
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    servico->programar({.rota = "step:folder", .vezes = 0, .status = 503});
    auto ambiente = falso.ambiente();
    ambiente.cliente = [&] { return std::optional(servico.api()); };
    auto modelo = std::make_unique<Modelo>(geometria, ambiente);
    std::ofstream(casa.casa() / "a.jpg") << "a";
    ItemFila item;
    item.nome = "A";
    item.pasta = casa.casa();
    modelo->itens({item});
    modelo->proximo();
    processarAte([&] { return modelo->servidorForaAte().has_value(); });
    EXPECT_FALSE(falso.agenda.pendentes().empty());
    modelo.reset();
    EXPECT_TRUE(falso.agenda.pendentes().empty());
    falso.agenda.avancar(200);
}

}  // namespace
