#include "FeskNotch/Servicos/Atualizador.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "PastaTemporaria.h"
#include "Servidor.h"

namespace {

namespace fs = std::filesystem;
namespace Atualizador = FeskNotch::Atualizador;
using FeskTestes::CasaTemporaria;
using FeskTestes::PastaTemporaria;

TEST(Atualizador, ComparaVersoesNumeroANumero) {
    struct Caso {
        const char* versao;
        const char* que;
        bool maisNova;
    };
    const Caso casos[] = {
        {"1.10", "1.9", true},   {"1.9", "1.10", false}, {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false}, {"1.2.1", "1.2", true}, {"2.0b", "1.9", true},
        {"2.0b", "2.0", false},  {"2.1", "2.0b", true},  {"", "0", false},
        {"0.0.1", "", true},     {"1..2", "1.2", false}, {"1.2.", "1.2", false},
        {"10", "9", true},       {"x", "0", false},      {"1.-1", "1.0", false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Atualizador::maisNova(caso.versao, caso.que), caso.maisNova)
            << caso.versao << " / " << caso.que;
}

TEST(Atualizador, LeOManifestoComRigor) {
    const auto completa = Atualizador::lerVersao(
        R"({"versao": "2.1", "url": "a.zip", "novidades": "Mais rápido", "sha256": "AB", "x": 1})");
    ASSERT_TRUE(completa);
    EXPECT_EQ(*completa, (Atualizador::Versao{"2.1", "a.zip", "Mais rápido", "AB"}));
    EXPECT_EQ(Atualizador::lerVersao(R"({"versao": "2", "url": "a", "sha256": null})"),
              (Atualizador::Versao{"2", "a", {}, {}}));

    for (const char* errada :
         {R"({"versao": "2"})", R"({"url": "a.zip"})", R"({"versao": 2, "url": "a.zip"})",
          R"({"versao": "2", "url": null})", R"({"versao": "2", "url": "a", "sha256": 12})",
          R"({"versao": "2", "url": "a", "novidades": ["x"]})", "[]", "não é JSON", ""})
        EXPECT_FALSE(Atualizador::lerVersao(errada)) << errada;
}

class Procura : public ::testing::Test {
protected:
    Procura() { servidorEm(servidor.base()); }

    void servidorEm(const std::string& texto) {
        FeskNotch::Ajustes::padrao().definirTexto("servidor", texto);
    }
    void manifesto(const std::string& conteudo) { downloads.escrever("fesk.notch.json", conteudo); }

    CasaTemporaria casa;
    PastaTemporaria dados;
    PastaTemporaria downloads;
    DriveLocal::Servidor servidor{[this] {
        DriveLocal::Configuracao configuracao;
        configuracao.pasta = dados.caminho();
        configuracao.pastaDeDownloads = downloads.caminho();
        return configuracao;
    }()};
};

TEST_F(Procura, AchaVersaoMaisNovaComUmPedidoAoManifesto) {
    // The running test binary has no bundle metadata: its version is "0".
    ASSERT_EQ(Atualizador::atual(), "0");
    manifesto(R"({"versao": "0.0.1", "url": "fesk.notch.zip", "novidades": "Novo"})");
    servidorEm(servidor.base() + "//");

    EXPECT_EQ(Atualizador::procurar(),
              (Atualizador::Versao{"0.0.1", "fesk.notch.zip", "Novo", {}}));

    const auto pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].metodo, "GET");
    EXPECT_EQ(pedidos[0].caminho, "/downloads/fesk.notch.json");
    EXPECT_EQ(pedidos[0].cabecalhos.at("user-agent"), "fesk.notch/0");
}

TEST_F(Procura, FalhasEVersoesNaoMaisNovasDaoAusente) {
    const std::pair<const char*, std::string> casos[] = {
        {"same version", R"({"versao": "0", "url": "a.zip"})"},
        {"same version written longer", R"({"versao": "0.0", "url": "a.zip"})"},
        {"no url", R"({"versao": "3.0"})"},
        {"not JSON", "<html>"},
    };
    for (const auto& [nome, conteudo] : casos) {
        manifesto(conteudo);
        EXPECT_FALSE(Atualizador::procurar()) << nome;
    }

    manifesto(R"({"versao": "3.0", "url": "a.zip"})");
    servidor.limparFalhas();  // counts the route's calls from here
    DriveLocal::Falha falha;
    falha.rota = "downloads";
    falha.status = 500;
    servidor.programar(falha);
    EXPECT_FALSE(Atualizador::procurar()) << "status 500";
    servidor.limparFalhas();
    servidorEm("isto não é um endereço");
    EXPECT_FALSE(Atualizador::procurar()) << "server text that is no address";
    servidorEm("http://127.0.0.1:1");
    EXPECT_FALSE(Atualizador::procurar()) << "nobody listening";
}

TEST_F(Procura, UsuarioNoEnderecoNaoVaiComoCredencial) {
    manifesto(R"({"versao": "3.0", "url": "a.zip"})");
    const std::string base = servidor.base();
    for (const char* usuario : {"user:pass@", "user@"}) {
        servidorEm(std::string("http://") + usuario + base.substr(std::string("http://").size()));
        EXPECT_FALSE(Atualizador::procurar()) << usuario;
        EXPECT_THROW(Atualizador::baixarEConferir({"3.0", "a.zip", {}, {}}), Atualizador::Erro);
    }
    EXPECT_TRUE(servidor.pedidos().empty()) << "the user information would go as a credential";
}

TEST(Atualizador, LimparCacheMantemSoOPalco) {
    CasaTemporaria casa;
    Atualizador::limparCacheAntigo();  // no caches folder yet: nothing to do

    const auto cache = casa.cache() / "zuviz.fesk.notch";
    fs::create_directories(cache / "atualizacao/fesk.notch.app");
    std::ofstream(cache / "atualizacao/fesk.notch.app/pacote.json") << "{}";
    std::ofstream(cache / "indice.json") << "{}";
    fs::create_directories(cache / "miniaturas/a/b");
    fs::create_directory_symlink(cache / "atualizacao", cache / "atalho");

    Atualizador::limparCacheAntigo();

    std::vector<std::string> restantes;
    for (const auto& entrada : fs::directory_iterator(cache))
        restantes.push_back(entrada.path().filename());
    EXPECT_EQ(restantes, std::vector<std::string>{"atualizacao"});
    EXPECT_TRUE(fs::exists(cache / "atualizacao/fesk.notch.app/pacote.json"));
}

}  // namespace
