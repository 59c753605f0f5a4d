// The search list and the backup index cache, against fesk-drive-local.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "FeskNotch/Servicos/Disco.h"
#include "ModeloContado.h"
#include "ModeloNoServico.h"
#include "Retencao.h"

using namespace FeskNotch;
using FeskTestes::pendentesEmMicros;
using FeskTestes::processarAte;
namespace fs = std::filesystem;

namespace {

class Busca : public FeskTestes::ModeloNoServico {
protected:
    Busca() { modelo.temChave(true); }

    fs::path cache() const { return casa.cache() / "zuviz.fesk.notch" / "indice.json"; }

    std::string donoEsperado(const std::string& chaveUsada) {
        return servico->base() + "|" +
               QCryptographicHash::hash(QByteArray::fromStdString(chaveUsada),
                                        QCryptographicHash::Sha256)
                   .toHex()
                   .toStdString();
    }

    // A backup with `arquivos` files on the service.
    std::string guardarBackup(const std::string& nome, int arquivos = 1) {
        const auto id = servico->criarPasta(nome);
        for (int n = 0; n < arquivos; ++n)
            servico->guardar(id, "f" + std::to_string(n), "x");
        return id;
    }

    std::vector<std::string> nomesMostrados() const {
        std::vector<std::string> nomes;
        for (const auto& linha : modelo.resultados())
            nomes.push_back(linha.name);
        return nomes;
    }

    std::vector<nlohmann::json> buscasNoServico() {
        std::vector<nlohmann::json> corpos;
        for (const auto& pedido : servico->pedidos("step:backups"))
            corpos.push_back(nlohmann::json::parse(pedido.corpo));
        return corpos;
    }

    // How many searches on the service asked for `termo`.
    long buscasPor(const std::string& termo) {
        const auto corpos = buscasNoServico();
        return std::count_if(corpos.begin(), corpos.end(),
                             [&](const auto& corpo) { return corpo.at("q") == termo; });
    }

    // Opens the search screen and waits until the index is cached and the list shown. The index
    // is held until the opening's own search has its answer: superseded while its request is on
    // the way, that request could reach the service after the log below is cleared.
    void abrirComIndice() {
        FeskTestes::Retencao indice(*servico, "step:index");
        modelo.tela(Tela::busca);
        processarAte([&] { return !modelo.buscando() && indice.segurados() == 1; });
        indice.soltar();
        processarAte([&] { return fs::exists(cache()); });
        falso.agenda.avancar(0.5);
        EXPECT_FALSE(modelo.buscando());
        servico->limparPedidos();
    }
};

TEST_F(Busca, TheIndexIsCachedForItsOwnerOnlyAndReadByTheNextModel) {
    guardarBackup("Praia");
    abrirComIndice();
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Praia"});

    struct stat estado {};
    ASSERT_EQ(::stat(cache().c_str(), &estado), 0);
    EXPECT_EQ(estado.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(cache().parent_path().c_str(), &estado), 0);
    EXPECT_EQ(estado.st_mode & 0777, 0700u);
    const auto bytes = *Disco::ler(cache());
    EXPECT_EQ(bytes.find(chave), std::string::npos) << "the key itself is never stored";
    const auto guardado = nlohmann::json::parse(bytes);
    EXPECT_EQ(guardado.at("dono"), donoEsperado(chave));
    EXPECT_EQ(Modelo::donoDoIndice(), donoEsperado(chave));
    EXPECT_EQ(guardado.at("indice").at("version"), servico->versao());
    ASSERT_TRUE(Modelo::lerIndiceGuardado());
    EXPECT_EQ(Modelo::lerIndiceGuardado()->backups.at(0).name, "Praia");

    Ajustes::chave(std::string("fsk_outra-chave"));
    EXPECT_FALSE(Modelo::lerIndiceGuardado()) << "another key's cache";
    Ajustes::chave(std::string(chave));
    Ajustes::padrao().definirTexto("servidor", servico->base() + "x/");
    EXPECT_FALSE(Modelo::lerIndiceGuardado()) << "another server's cache";
    Ajustes::padrao().definirTexto("servidor", servico->base());

    const std::pair<const char*, std::string> ruins[] = {
        {"garbage", "{não é json"},
        {"no owner", R"({"indice": {"version": "1", "backups": [], "dirs": []}})"},
        {"malformed index",
         R"({"dono": ")" + donoEsperado(chave) + R"(", "indice": {"version": 1}})"},
    };
    for (const auto& [nome, conteudo] : ruins) {
        ASSERT_TRUE(Disco::gravarAtomicamente(cache(), conteudo));
        EXPECT_FALSE(Modelo::lerIndiceGuardado()) << nome;
    }
    fs::remove(cache());
    fs::create_directory(cache());
    EXPECT_FALSE(Modelo::lerIndiceGuardado()) << "a folder";
}

TEST_F(Busca, TheCacheIsWrittenRecordByRecordAsOneTreeWouldBeAndTheNextModelSearchesIt) {
    const FeskCore::DriveAPI::Indice indice{
        "v\"2\\",
        {{"a\n\t\x01", "Férias \"2023\" / ✓ \xF0\x9F\x98\x80", 9007199254740993, 3, 1.7e12 + 0.25,
          false},
         {"b", "Praia", -1, 0, 1e21, true}},
        {{"a\n\t\x01", "viagem/praia/", 2, std::numeric_limits<std::int64_t>::max()},
         {"b", "", 0, 0}}};
    const auto dono = Modelo::donoDoIndice();
    Modelo::gravarIndice(indice, dono);
    const auto bytes = *Disco::ler(cache());
    EXPECT_EQ(bytes,
              nlohmann::json({{"dono", dono}, {"indice", FeskCore::para_json(indice)}}).dump());
    EXPECT_EQ(Modelo::lerIndiceGuardado(), indice);

    FeskTestes::ModeloDeTeste seguinte{geometria, falso.ambiente()};
    seguinte.temChave(true);
    seguinte.busca("PRAIA");
    ASSERT_EQ(seguinte.resultados().size(), 2u) << "the cached index, searched at once";
    EXPECT_EQ(seguinte.resultados()[1].id, "a\n\t\x01:viagem/praia/");

    auto ruim = indice;
    ruim.backups[1].name = "\xFF";
    Modelo::gravarIndice(ruim, dono);
    EXPECT_EQ(*Disco::ler(cache()), bytes) << "a text that is not UTF-8 writes nothing";
}

TEST_F(Busca, ARefreshWritesTheCacheForTheOwnerItWasFetchedFor) {
    guardarBackup("Praia");
    const auto dono = donoEsperado(chave);
    servico->programar({.rota = "step:backups", .vezes = 0, .status = 400});
    // The key changes as soon as the new index is shown, before its file is written.
    const auto ligacao = QObject::connect(&modelo, &Modelo::alterouResultados,
                                          [] { Ajustes::chave(std::string("fsk_outra-chave")); });
    modelo.agendarBusca(true);
    processarAte([&] { return fs::exists(cache()); });
    QObject::disconnect(ligacao);
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Praia"});
    EXPECT_EQ(nlohmann::json::parse(*Disco::ler(cache())).at("dono"), dono);
    EXPECT_FALSE(Modelo::lerIndiceGuardado()) << "never the new account's";
}

TEST_F(Busca, ALongServiceListIsShownAgainAndReplacedKeepingTheSelection) {
    std::string corpo = R"({"backups":[)";
    for (int i = 0; i < 12000; ++i) {
        corpo += (i ? "," : "") + nlohmann::json({{"id", "b" + std::to_string(i)},
                                                  {"name", "n"},
                                                  {"size", 1},
                                                  {"files", 1},
                                                  {"at", 0}})
                                      .dump();
    }
    servico->programar({.rota = "step:backups", .vezes = 2, .corpo = corpo + "]}"});
    const auto serra = guardarBackup("Serra");
    int anuncios = 0;
    QObject::connect(&modelo, &Modelo::alterouResultados, [&] { ++anuncios; });

    for (const char* termo : {"a", "b"}) {
        modelo.busca(termo);
        falso.agenda.avancar(0.25);
        processarAte([&] { return !modelo.buscando(); });
        ASSERT_EQ(modelo.resultados().size(), 12000u) << termo;
        modelo.selecionado("b11999");
    }
    EXPECT_EQ(anuncios, 2) << "the same long list is announced again";
    EXPECT_EQ(modelo.selecionado(), "b11999");

    modelo.busca("serr");
    falso.agenda.avancar(0.25);
    processarAte([&] { return !modelo.buscando(); });
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Serra"});
    EXPECT_EQ(modelo.selecionado(), serra);
    EXPECT_EQ(anuncios, 3);
}

TEST_F(Busca, TypingWithoutLocalMatchesSendsOneRequestForTwoCharacters) {
    guardarBackup("Praia");
    abrirComIndice();

    modelo.busca("z");
    EXPECT_TRUE(modelo.resultados().empty()) << "local results at once";
    modelo.busca("zé");
    EXPECT_TRUE(modelo.resultados().empty());
    const auto pendentes = pendentesEmMicros(falso.agenda);
    EXPECT_NE(std::find(pendentes.begin(), pendentes.end(), 400000), pendentes.end());
    falso.agenda.avancar(0.399);
    EXPECT_FALSE(modelo.buscando());
    FeskTestes::rodarEventosPor(50);
    EXPECT_TRUE(buscasNoServico().empty());
    falso.agenda.avancar(0.001);
    EXPECT_TRUE(modelo.buscando());
    processarAte([&] { return !modelo.buscando(); });
    const auto corpos = buscasNoServico();
    ASSERT_EQ(corpos.size(), 1u);
    EXPECT_EQ(corpos[0].at("q"), "zé");

    // One user-perceived character written with two code points stays local.
    modelo.busca("e\xCC\x81");
    falso.agenda.avancar(1);
    EXPECT_FALSE(modelo.buscando());
    FeskTestes::rodarEventosPor(50);
    EXPECT_EQ(buscasNoServico().size(), 1u);
}

TEST_F(Busca, WithoutAnIndexTheServiceIsAskedAfterAQuarterSecond) {
    guardarBackup("Praia");
    modelo.busca("x");
    modelo.busca("");
    EXPECT_EQ(pendentesEmMicros(falso.agenda), std::vector<long long>{250000});
    FeskTestes::rodarEventosPor(50);
    EXPECT_TRUE(buscasNoServico().empty());
    falso.agenda.avancar(0.25);
    processarAte([&] { return !modelo.resultados().empty(); });
    const auto corpos = buscasNoServico();
    ASSERT_EQ(corpos.size(), 1u) << "the superseded search never asked";
    EXPECT_EQ(corpos[0].at("q"), "");
    EXPECT_TRUE(servico->pedidos("step:index").empty()) << "only immediate searches refresh";

    servico->programar(
        {.rota = "step:backups", .vezes = 0, .status = 400, .corpo = R"({"error": "Fora do ar"})"});
    modelo.busca("y");
    falso.agenda.avancar(0.25);
    processarAte([&] { return modelo.erroBusca().has_value(); });
    EXPECT_EQ(modelo.erroBusca(), "Fora do ar");
    EXPECT_TRUE(modelo.resultados().empty());
    EXPECT_FALSE(modelo.buscando());
}

// A service out of reach, at a closed port from the start or stopped after its index came: the
// search ends with its error once the transport's retries end, never with a spinner alone.
TEST_F(Busca, AnUnreachableServiceEndsTheSearchWithItsErrorOnceTheRetriesEnd) {
    const auto semConexao = [&](const char* caso) {
        SCOPED_TRACE(caso);
        processarAte([&] { return modelo.erroBusca().has_value(); });
        EXPECT_EQ(modelo.erroBusca(), "Sem conexão com o fesk.drive");
        EXPECT_FALSE(modelo.buscando());
        EXPECT_TRUE(modelo.resultados().empty());
    };
    Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:1/");
    modelo.tela(Tela::busca);
    EXPECT_TRUE(modelo.buscando());
    semConexao("a closed port");

    modelo.tela(Tela::recolhido);
    auto outro = std::make_unique<FeskTestes::ServicoLocal>(configuracao());
    (*outro)->guardar((*outro)->criarPasta("Praia"), "a.txt", "alfa");
    Ajustes::padrao().definirTexto("servidor", (*outro)->base());
    modelo.tela(Tela::busca);
    processarAte([&] { return !modelo.buscando(); });
    // Past the opening's half second, which holds a list of another length.
    falso.agenda.avancar(0.5);
    ASSERT_EQ(nomesMostrados(), std::vector<std::string>{"Praia"});
    outro.reset();
    modelo.busca("zz");
    falso.agenda.avancar(0.4);
    EXPECT_TRUE(modelo.buscando());
    semConexao("a service that stopped");
}

TEST_F(Busca, HiddenRowsTheOpeningHoldAndTheSelection) {
    const auto praia = guardarBackup("Praia");
    const auto enviando = guardarBackup("Enviando");
    guardarBackup("Vazio", 0);
    guardarBackup("Serra");
    ItemFila item;
    item.nome = "Enviando";
    item.estado = ItemFila::Estado::pausado;
    item.backup = enviando;
    modelo.itens({item});

    modelo.tela(Tela::busca);
    processarAte([&] { return fs::exists(cache()); });
    FeskTestes::rodarEventosPor(50);
    EXPECT_TRUE(modelo.resultados().empty()) << "the row count holds for half a second";
    falso.agenda.avancar(0.5);
    // Index order is the service's; the test sorts.
    auto nomes = nomesMostrados();
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Praia", "Serra"}));
    ASSERT_EQ(modelo.resultados().size(), 2u);
    EXPECT_EQ(modelo.selecionado(), modelo.resultados()[0].id) << "the first row";

    const auto serra =
        std::find_if(modelo.resultados().begin(), modelo.resultados().end(), [](const auto& linha) {
            return linha.name == "Serra";
        })->id;
    modelo.selecionado(serra);
    modelo.busca("serr");
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Serra"});
    EXPECT_EQ(modelo.selecionado(), serra) << "kept while in the list";
    modelo.busca("pra");
    EXPECT_EQ(modelo.selecionado(), praia) << "else the first row";
    modelo.busca("nada disso");
    EXPECT_FALSE(modelo.selecionado()) << "an empty list clears it";

    modelo.escolhendoPadrao(true);
    modelo.busca("");
    nomes = nomesMostrados();
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Enviando", "Praia", "Serra", "Vazio"}))
        << "every backup while picking";
}

TEST_F(Busca, AnOwnerChangeDropsTheIndexAndARefreshStillRunningForTheOldOne) {
    guardarBackup("Praia");
    abrirComIndice();
    fs::remove(cache());
    // A new backup: the refresh below brings a new index, not "the same".
    guardarBackup("Serra");

    // A refresh for the old key (the opening's was the first), answered only after the key
    // changed.
    FeskTestes::Retencao refresco(*servico, "step:index", 2);
    modelo.agendarBusca(true);
    Ajustes::chave(std::string("fsk_outra-chave"));
    modelo.busca("pra");
    processarAte([&] { return refresco.segurados() == 1; });
    EXPECT_EQ(servico->pedidos("step:index").at(0).cabecalhos.at("authorization"),
              "Bearer " + std::string(chave));
    refresco.soltar();
    processarAte([&] { return !modelo.atualizandoIndice(); });
    EXPECT_FALSE(fs::exists(cache())) << "the old account's answer is dropped";
    // Without an index the search goes to the service.
    EXPECT_EQ(pendentesEmMicros(falso.agenda), std::vector<long long>{250000});
    falso.agenda.avancar(0.25);
    processarAte([&] { return !modelo.buscando(); });
    ASSERT_EQ(buscasNoServico().size(), 1u);
    EXPECT_EQ(servico->pedidos("step:backups")[0].cabecalhos.at("authorization"),
              "Bearer fsk_outra-chave");
}

// How the index refresh and a term that finds nothing meet: the refresh is held while the term is
// typed and asked of the service, then lands before or after that request's answer.
struct Encontro {
    const char* nome;
    bool comIndice;       // an older index is in memory
    bool respostaDepois;  // the term's answer comes after the refresh landed
};

void PrintTo(const Encontro& encontro, std::ostream* saida) {
    *saida << encontro.nome;
}

class BuscaDuranteORefresco : public Busca, public testing::WithParamInterface<Encontro> {};

TEST_P(BuscaDuranteORefresco, TheTermIsAskedOfTheServiceOnceAndItsListStays) {
    const auto& caso = GetParam();
    guardarBackup("Praia");
    int chamadaDoIndice = 1;
    if (caso.comIndice) {
        abrirComIndice();
        modelo.recolher();
        // The refresh brings a new version.
        guardarBackup("Serra");
        chamadaDoIndice = 2;
    }
    // The term's request (the second search on the service either way) is answered with a row
    // that no index holds.
    servico->programar(
        {.rota = "step:backups",
         .aPartirDe = 2,
         .corpo =
             R"({"backups": [{"id": "r", "name": "Zz remoto", "size": 1, "files": 1, "at": 0}]})",
         .segurar = caso.respostaDepois});
    FeskTestes::Retencao refresco(*servico, "step:index", chamadaDoIndice);
    modelo.tela(Tela::busca);
    processarAte([&] { return refresco.segurados() == 1 && !modelo.buscando(); });
    falso.agenda.avancar(0.5);

    modelo.busca("z");
    modelo.busca("zz");
    falso.agenda.avancar(caso.comIndice ? 0.4 : 0.25);
    processarAte([&] { return buscasPor("zz") == 1; });
    if (!caso.respostaDepois) {
        processarAte([&] { return !modelo.buscando(); });
        EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Zz remoto"});
    }

    refresco.soltar();
    processarAte([&] { return !modelo.atualizandoIndice(); });
    processarAte([&] {
        const auto guardado = Modelo::lerIndiceGuardado();
        return guardado && guardado->version == servico->versao();
    });
    if (caso.respostaDepois) {
        servico->soltar("step:backups");
        processarAte([&] { return !modelo.buscando(); });
    }
    falso.agenda.avancar(1);
    FeskTestes::rodarEventosPor(50);
    EXPECT_EQ(buscasPor("zz"), 1);
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Zz remoto"});
    EXPECT_FALSE(modelo.buscando());
}

INSTANTIATE_TEST_SUITE_P(Busca, BuscaDuranteORefresco,
                         testing::Values(Encontro{"SemIndice", false, false},
                                         Encontro{"ComIndiceAntigo", true, false},
                                         Encontro{"RespostaDepoisDoRefresco", true, true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// The start-up's immediate search, then the pointer on the collapsed notch (its own immediate
// search and the search screen's) while the whole index is on its way: one index and one list of
// every backup come from the service. Opened again later, the panel only checks the version.
TEST_F(Busca, ALaunchFetchesTheIndexOnce) {
    guardarBackup("Praia");
    FeskTestes::Retencao indice(*servico, "step:index");
    modelo.agendarBusca(true);
    processarAte([&] { return indice.segurados() == 1 && !modelo.buscando(); });
    modelo.mouseNoNotch(true);
    ASSERT_EQ(modelo.tela(), Tela::busca);
    FeskTestes::rodarEventosPor(50);
    EXPECT_EQ(servico->pedidos("step:index").size(), 1u);
    EXPECT_EQ(buscasPor(""), 1) << "the list asked at start-up is not asked again";

    indice.soltar();
    processarAte([&] { return !modelo.atualizandoIndice(); });
    falso.agenda.avancar(0.5);
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Praia"});

    modelo.recolher();
    modelo.mouseNoNotch(true);
    processarAte(
        [&] { return servico->pedidos("step:index").size() == 2 && !modelo.atualizandoIndice(); });
    const auto pedidos = servico->pedidos("step:index");
    EXPECT_FALSE(nlohmann::json::parse(pedidos[0].corpo).contains("version"));
    EXPECT_TRUE(nlohmann::json::parse(pedidos[0].resposta).contains("backups"));
    EXPECT_EQ(nlohmann::json::parse(pedidos[1].corpo).at("version"), servico->versao());
    EXPECT_EQ(nlohmann::json::parse(pedidos[1].resposta).value("same", false), true);
    EXPECT_EQ(buscasPor(""), 1);
}

// A service that sends the whole index again at the version the model holds (as a scripted answer
// does) sends the same index: it is neither taken in nor written again.
TEST_F(Busca, AnIndexSentAgainAtTheVersionHeldIsNotTakenInAgain) {
    guardarBackup("Praia");
    abrirComIndice();
    // The cache holds the index as the service coded it.
    const auto inteiro = nlohmann::json::parse(*Disco::ler(cache())).at("indice");
    ASSERT_EQ(inteiro.at("version"), servico->versao());
    servico->programar({.rota = "step:index", .vezes = 0, .corpo = inteiro.dump()});
    fs::remove(cache());

    modelo.recolher();
    modelo.tela(Tela::busca);
    processarAte(
        [&] { return servico->pedidos("step:index").size() == 1 && !modelo.atualizandoIndice(); });
    FeskTestes::rodarEventosPor(50);
    EXPECT_FALSE(fs::exists(cache()));
    EXPECT_EQ(nomesMostrados(), std::vector<std::string>{"Praia"});
}

}  // namespace
