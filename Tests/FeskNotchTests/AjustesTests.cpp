#include "FeskNotch/Servicos/Ajustes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/InicioAutomatico.h"
#include "FeskNotch/Servicos/Pacote.h"

using namespace FeskNotch;
using nlohmann::json;

namespace {

class AjustesTest : public testing::Test {
protected:
    static std::optional<json> opcoesGravadas() {
        const auto dados = Ajustes::padrao().dados("opcoes");
        if (!dados) return std::nullopt;
        return json::parse(*dados);
    }

    FeskTestes::CasaTemporaria casa_;
};

TEST_F(AjustesTest, SemOpcoesGravadasValemAsIniciais) {
    const auto opcoes = Ajustes::opcoes();
    EXPECT_FALSE(opcoes.perguntarCartao);
    EXPECT_FALSE(opcoes.nomeComData);
    EXPECT_FALSE(opcoes.ejetarAoTerminar);
    EXPECT_FALSE(opcoes.avisarAoTerminar);
    EXPECT_TRUE(opcoes.manterAcordado);
    EXPECT_TRUE(opcoes.pausarEmRedeCara);
    EXPECT_EQ(opcoes.pastaRestauro, std::nullopt);
    EXPECT_EQ(opcoes.cor, std::nullopt);
    EXPECT_EQ(opcoes.atualizarSozinho, std::nullopt);
    EXPECT_EQ(opcoes.todasAsTelas, std::nullopt);
    EXPECT_EQ(opcoes.fundirNaBarra, std::nullopt);
    EXPECT_EQ(opcoes.releitura, std::nullopt);
}

TEST_F(AjustesTest, OpcoesVoltamComoForamGravadasEOsAusentesNaoVaoAoJson) {
    Ajustes::Opcoes completas;
    completas.perguntarCartao = true;
    completas.ejetarAoTerminar = true;
    completas.manterAcordado = false;
    completas.pastaRestauro = "/home/ana/Restauros";
    completas.cor = "verde";
    completas.atualizarSozinho = false;
    completas.todasAsTelas = true;
    completas.fundirNaBarra = false;
    completas.releitura = true;
    Ajustes::opcoes(completas);
    EXPECT_EQ(Ajustes::opcoes(), completas);
    EXPECT_EQ(opcoesGravadas()->size(), 12u);

    Ajustes::Opcoes soBooleanos;
    soBooleanos.avisarAoTerminar = true;
    Ajustes::opcoes(soBooleanos);
    EXPECT_EQ(Ajustes::opcoes(), soBooleanos);
    EXPECT_EQ(*opcoesGravadas(), json({{"perguntarCartao", false},
                                       {"nomeComData", false},
                                       {"ejetarAoTerminar", false},
                                       {"avisarAoTerminar", true},
                                       {"manterAcordado", true},
                                       {"pausarEmRedeCara", true}}));
}

TEST_F(AjustesTest, OpcoesGravadasSoSaoLidasComOsSeisBooleanos) {
    const json booleanos = {{"perguntarCartao", true},  {"nomeComData", true},
                            {"ejetarAoTerminar", true}, {"avisarAoTerminar", true},
                            {"manterAcordado", false},  {"pausarEmRedeCara", false}};
    auto com = [&](json extra) {
        json tudo = booleanos;
        tudo.update(extra);
        return tudo.dump();
    };
    auto sem = [&](const char* nome) {
        json tudo = booleanos;
        tudo.erase(nome);
        return tudo.dump();
    };
    Ajustes::Opcoes lidas;
    lidas.perguntarCartao = lidas.nomeComData = lidas.ejetarAoTerminar = true;
    lidas.avisarAoTerminar = true;
    lidas.manterAcordado = lidas.pausarEmRedeCara = false;
    auto comReleitura = lidas;
    comReleitura.releitura = true;

    struct Caso {
        const char* nome;
        std::string gravado;
        Ajustes::Opcoes esperado;
    };
    const Caso casos[] = {
        {"só os booleanos", booleanos.dump(), lidas},
        {"releitura nula", com({{"releitura", nullptr}, {"cor", nullptr}}), lidas},
        {"releitura presente", com({{"releitura", true}}), comReleitura},
        {"chave desconhecida", com({{"tamanho", 3}}), lidas},
        {"sem pausarEmRedeCara", sem("pausarEmRedeCara"), Ajustes::Opcoes{}},
        {"manterAcordado nulo", com({{"manterAcordado", nullptr}}), Ajustes::Opcoes{}},
        {"booleano como número", com({{"manterAcordado", 1}}), Ajustes::Opcoes{}},
        {"opcional de outro tipo", com({{"releitura", "sim"}}), Ajustes::Opcoes{}},
        {"cor de outro tipo", com({{"cor", 3}}), Ajustes::Opcoes{}},
        {"não é um objeto", "[true]", Ajustes::Opcoes{}},
        {"não é JSON", "perguntarCartao=true", Ajustes::Opcoes{}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Ajustes::padrao().definirDados("opcoes", caso.gravado);
        EXPECT_EQ(Ajustes::opcoes(), caso.esperado);
        // A failed read leaves the stored data for the next write to replace.
        EXPECT_EQ(Ajustes::padrao().dados("opcoes"), caso.gravado);
    }
}

TEST_F(AjustesTest, ODestinoPadraoEDeCadaServidor) {
    const Ajustes::PastaPadrao fotos{"f1", "Fotos"};
    const Ajustes::PastaPadrao local{"l9", "Local"};
    Ajustes::pastaPadrao(fotos);
    EXPECT_EQ(Ajustes::pastaPadrao(), fotos);
    EXPECT_EQ(
        json::parse(*Ajustes::padrao().dados(std::string("padrao|") + Ajustes::servidorEmbutido)),
        json({{"id", "f1"}, {"nome", "Fotos"}}));

    Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:8080");
    EXPECT_EQ(Ajustes::pastaPadrao(), std::nullopt);
    Ajustes::pastaPadrao(local);
    EXPECT_EQ(Ajustes::pastaPadrao(), local);

    Ajustes::pastaPadrao(std::nullopt);
    EXPECT_EQ(Ajustes::pastaPadrao(), std::nullopt);
    EXPECT_EQ(Ajustes::padrao().dados("padrao|http://127.0.0.1:8080"), std::nullopt);
    Ajustes::padrao().remover("servidor");
    EXPECT_EQ(Ajustes::pastaPadrao(), fotos);

    for (const std::string ilegivel : {R"({"id": "f1"})", R"({"id": 1, "nome": "x"})", "{"}) {
        Ajustes::padrao().definirDados(std::string("padrao|") + Ajustes::servidorEmbutido,
                                       ilegivel);
        EXPECT_EQ(Ajustes::pastaPadrao(), std::nullopt) << ilegivel;
    }
}

TEST_F(AjustesTest, PastasLembradasSaoPorServidorEUmaBarraAMaisEOutroServidor) {
    Ajustes::padrao().definirTexto("servidor", "https://drive.exemplo.com");
    Ajustes::lembrar("/home/ana/Fotos", "b1");
    Ajustes::lembrar("/home/ana/Textos", "b2");
    Ajustes::lembrar("/home/ana/Fotos", "b3");
    EXPECT_EQ(Ajustes::backupDe("/home/ana/Fotos"), "b3");
    EXPECT_EQ(Ajustes::backupDe("/home/ana/Textos"), "b2");
    EXPECT_EQ(Ajustes::backupDe("/home/ana/Outra"), std::nullopt);
    EXPECT_EQ(Ajustes::padrao().dicionario("backups"),
              (Preferencias::Dicionario{{"https://drive.exemplo.com|/home/ana/Fotos", "b3"},
                                        {"https://drive.exemplo.com|/home/ana/Textos", "b2"}}));

    Ajustes::padrao().definirTexto("servidor", "https://drive.exemplo.com/");
    EXPECT_EQ(Ajustes::backupDe("/home/ana/Fotos"), std::nullopt);
}

TEST_F(AjustesTest, UmDicionarioDeBackupsIlegivelNaoDaNadaEERecomecado) {
    const std::string arquivo =
        R"({"backups": {"dicionario": {"https://feskdrive.com.br|/a": "b1", "x": 2}}})";
    std::filesystem::create_directories(casa_.configuracao() / "fesk.notch");
    FeskNotch::Disco::gravarAtomicamente(casa_.configuracao() / "fesk.notch" / "ajustes.json",
                                         arquivo);
    EXPECT_EQ(Ajustes::backupDe("/a"), std::nullopt);

    Ajustes::lembrar("/b", "b2");
    EXPECT_EQ(Ajustes::backupDe("/b"), "b2");
    EXPECT_EQ(Ajustes::backupDe("/a"), std::nullopt);
}

TEST_F(AjustesTest, OClienteNasceDoServidorEDaChaveDoMomento) {
    Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:8080/base");
    EXPECT_EQ(Ajustes::api(), std::nullopt);

    Ajustes::chave(std::optional<std::string>("k1\n"));
    auto api = Ajustes::api();
    ASSERT_TRUE(api);
    EXPECT_EQ(api->servidor(), FeskCore::Url::ler("http://127.0.0.1:8080/base"));
    EXPECT_EQ(api->chave(), "k1");

    Ajustes::padrao().remover("servidor");
    Ajustes::chave(std::optional<std::string>("k2"));
    api = Ajustes::api();
    ASSERT_TRUE(api);
    EXPECT_EQ(api->servidor(), FeskCore::Url::ler(Ajustes::servidorEmbutido));
    EXPECT_EQ(api->chave(), "k2");

    // Texts that are no address, and addresses stored before they had to pass the account's
    // rule, which the key may not go to.
    for (const char* semEndereco : {"", "127.0.0.1:8080", "/caminho", "http://127.evil.example",
                                    "http://drive.exemplo", "https://u:p@drive.exemplo"}) {
        Ajustes::padrao().definirTexto("servidor", semEndereco);
        EXPECT_EQ(Ajustes::api(), std::nullopt) << semEndereco;
    }
}

TEST_F(AjustesTest, LinksDoPainel) {
    struct Caso {
        std::optional<std::string> servidor;
        std::string pagina;
        std::optional<std::string> link;
    };
    const Caso casos[] = {
        {std::nullopt, "/drive", "https://painel.feskdrive.com.br/drive"},
        {"https://www.feskdrive.com.br", "/drive", "https://painel.feskdrive.com.br/drive"},
        {"https://painel.exemplo.com/api", "/configuracoes/integracoes",
         "https://painel.exemplo.com/configuracoes/integracoes"},
        {"http://localhost:8080/api/v1?conta=7#topo", "/drive",
         "http://painel.localhost:8080/drive?conta=7#topo"},
        {"https://www.exemplo.com", "/drive", "https://painel.www.exemplo.com/drive"},
        {"https://ana:segredo@exemplo.com", "/drive", "https://painel.exemplo.com/drive"},
        {"", "/drive", std::nullopt},
        {"feskdrive.com.br", "/drive", std::nullopt},
        {"file:///tmp/x", "/drive", std::nullopt},
        {std::nullopt, "drive", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.servidor.value_or("<embutido>") + " " + caso.pagina);
        if (caso.servidor)
            Ajustes::padrao().definirTexto("servidor", *caso.servidor);
        else
            Ajustes::padrao().remover("servidor");
        EXPECT_EQ(Ajustes::painel(caso.pagina), caso.link);
    }
}

TEST_F(AjustesTest, OsAjustesFicamNaPastaDeConfiguracao) {
    Ajustes::padrao().definirTexto("servidor", "http://x");
    EXPECT_TRUE(
        std::filesystem::is_regular_file(casa_.configuracao() / "fesk.notch" / "ajustes.json"));
    EXPECT_EQ(Ajustes::servidor(), "http://x");
}

TEST_F(AjustesTest, AbrirAoIniciarEscreveOuRemoveAEntradaEMarcaAEscolha) {
    Ajustes::abrirAoIniciar(true);
    EXPECT_EQ(Disco::ler(casa_.configuracao() / "autostart" / "fesk.notch.desktop"),
              InicioAutomatico::conteudo(Pacote::executavel()));
    EXPECT_TRUE(InicioAutomatico::ativo());
    EXPECT_EQ(Ajustes::padrao().booleano("abrirAoIniciarDefinido"), true);

    Ajustes::padrao().remover("abrirAoIniciarDefinido");
    Ajustes::abrirAoIniciar(false);
    EXPECT_FALSE(
        std::filesystem::exists(casa_.configuracao() / "autostart" / "fesk.notch.desktop"));
    EXPECT_FALSE(InicioAutomatico::ativo());
    EXPECT_EQ(Ajustes::padrao().booleano("abrirAoIniciarDefinido"), true);
}

TEST_F(AjustesTest, AbrirAoIniciarQueFalhaAindaMarcaAEscolha) {
    // A file where the autostart folder should be: the entry cannot be written.
    std::filesystem::create_directories(casa_.configuracao());
    FeskNotch::Disco::gravarAtomicamente(casa_.configuracao() / "autostart", "");
    Ajustes::abrirAoIniciar(true);
    EXPECT_FALSE(InicioAutomatico::ativo());
    EXPECT_EQ(Ajustes::padrao().booleano("abrirAoIniciarDefinido"), true);
}

TEST_F(AjustesTest, SoUmaPrimeiraExecucaoNumaPastaDeAplicativosRegistra) {
    struct Caso {
        std::filesystem::path pacote;
        bool registra;
    };
    const Caso casos[] = {
        {"/opt/fesk.notch.app", true},
        {casa_.casa() / "Applications/fesk.notch.app", true},
        {casa_.casa() / "Applications/Ferramentas/fesk.notch.app", true},
        {"/optar/fesk.notch.app", false},
        {casa_.casa() / "ApplicationsVelhos/fesk.notch.app", false},
        {casa_.casa() / "Downloads/fesk.notch.app", false},
        {"/Applications/fesk.notch.app", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pacote);
        Ajustes::padrao().remover("abrirAoIniciarDefinido");
        InicioAutomatico::desregistrar();
        Ajustes::registrarAoIniciarNaPrimeiraVez(caso.pacote);
        EXPECT_EQ(InicioAutomatico::ativo(), caso.registra);
        EXPECT_EQ(Ajustes::padrao().booleano("abrirAoIniciarDefinido"),
                  caso.registra ? std::optional(true) : std::nullopt);
    }
}

TEST_F(AjustesTest, DepoisDeEscolhidoORegistroDaPrimeiraVezNaoVoltaAtras) {
    const auto aplicativos = casa_.casa() / "Applications/fesk.notch.app";
    Ajustes::registrarAoIniciarNaPrimeiraVez("/tmp/fesk.notch.app");
    EXPECT_FALSE(InicioAutomatico::ativo());
    Ajustes::registrarAoIniciarNaPrimeiraVez(aplicativos);
    EXPECT_TRUE(InicioAutomatico::ativo());

    Ajustes::abrirAoIniciar(false);
    Ajustes::registrarAoIniciarNaPrimeiraVez(aplicativos);
    EXPECT_FALSE(InicioAutomatico::ativo());
}

}  // namespace
