#include "FeskNotch/Servicos/Preferencias.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "FeskNotch/Servicos/Disco.h"
#include "PastaTemporaria.h"
#include "SemPrivilegios.h"

using namespace FeskNotch;
using nlohmann::json;

namespace {

class PreferenciasTest : public testing::Test {
protected:
    std::filesystem::path arquivo() const { return pasta_ / "fesk.notch" / "ajustes.json"; }

    // A second store over the same file: it shares no memory with the first.
    Preferencias outra() const {
        return Preferencias([this] { return arquivo(); });
    }

    std::string conteudo() const { return Disco::ler(arquivo()).value_or("<sem arquivo>"); }

    FeskTestes::PastaTemporaria pasta_;
    Preferencias loja_{[this] { return arquivo(); }};
};

TEST_F(PreferenciasTest, CadaTipoVoltaComoFoiGravadoESoComoSeuTipo) {
    const Preferencias::Dicionario dicionario{{"servidor|/fotos", "f1"}, {"vazio", ""}};
    loja_.definirTexto("texto", "olá");
    loja_.definirBooleano("sim", true);
    loja_.definirBooleano("nao", false);
    loja_.definirDados("dados", std::string("\0\xff{\"x\"}", 7));
    loja_.definirDicionario("dicionario", dicionario);

    auto releitura = outra();
    EXPECT_EQ(releitura.texto("texto"), "olá");
    EXPECT_EQ(releitura.booleano("sim"), true);
    EXPECT_EQ(releitura.booleano("nao"), false);
    EXPECT_EQ(releitura.dados("dados"), std::string("\0\xff{\"x\"}", 7));
    EXPECT_EQ(releitura.dicionario("dicionario"), dicionario);

    // Asked as another type, each value is absent.
    EXPECT_EQ(releitura.booleano("texto"), std::nullopt);
    EXPECT_EQ(releitura.dados("texto"), std::nullopt);
    EXPECT_EQ(releitura.texto("sim"), std::nullopt);
    EXPECT_EQ(releitura.texto("dados"), std::nullopt);
    EXPECT_EQ(releitura.dicionario("dados"), std::nullopt);
    EXPECT_EQ(releitura.dados("dicionario"), std::nullopt);
    EXPECT_EQ(releitura.texto("ausente"), std::nullopt);

    releitura.definirTexto("texto", "outro");
    releitura.remover("sim");
    EXPECT_EQ(loja_.texto("texto"), "outro");
    EXPECT_EQ(loja_.booleano("sim"), std::nullopt);
    EXPECT_EQ(loja_.booleano("nao"), false);
}

TEST_F(PreferenciasTest, DadosDeQualquerTamanhoVoltamIntactos) {
    for (const std::string& bytes :
         {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
          std::string("\0\0\0\0", 4), std::string(1000, '\x80')}) {
        SCOPED_TRACE(bytes.size());
        loja_.definirDados("d", bytes);
        EXPECT_EQ(loja_.dados("d"), bytes);
    }
}

TEST_F(PreferenciasTest, EntradasMalFormadasLeemComoAusentesESobrevivemAOutraGravacao) {
    const json loja = {
        {"solto", "sem tipo"},
        {"textoNumero", {{"texto", 1}}},
        {"dicionarioMisto", {{"dicionario", {{"a", "b"}, {"c", 2}}}}},
        {"dadosInvalidos", {{"dados", "!!!"}}},
        {"doisTipos", {{"texto", "x"}, {"booleano", true}}},
        {"tipoDesconhecido", {{"numero", 3}}},
    };
    std::filesystem::create_directories(arquivo().parent_path());
    std::ofstream(arquivo()) << loja.dump();

    EXPECT_EQ(loja_.texto("solto"), std::nullopt);
    EXPECT_EQ(loja_.texto("textoNumero"), std::nullopt);
    EXPECT_EQ(loja_.dicionario("dicionarioMisto"), std::nullopt);
    EXPECT_EQ(loja_.dados("dadosInvalidos"), std::nullopt);
    EXPECT_EQ(loja_.texto("doisTipos"), std::nullopt);
    EXPECT_EQ(loja_.booleano("doisTipos"), std::nullopt);

    loja_.definirTexto("novo", "valor");
    auto gravada = json::parse(conteudo());
    EXPECT_EQ(gravada["novo"], json({{"texto", "valor"}}));
    gravada.erase("novo");
    EXPECT_EQ(gravada, loja);
}

TEST_F(PreferenciasTest, ArquivoCorrompidoLeComoVazioEFicaAteAProximaGravacao) {
    for (const std::string& corrompido :
         {std::string("{\"texto\": {\"texto\": \"a\""), std::string("[1, 2]"),
          std::string("\"texto\""), std::string(), std::string("\xff\xfe{}")}) {
        SCOPED_TRACE(corrompido);
        std::filesystem::create_directories(arquivo().parent_path());
        std::ofstream(arquivo(), std::ios::binary | std::ios::trunc) << corrompido;

        EXPECT_EQ(loja_.texto("texto"), std::nullopt);
        loja_.remover("texto");
        EXPECT_EQ(conteudo(), corrompido);

        loja_.definirBooleano("b", true);
        EXPECT_EQ(json::parse(conteudo()), json({{"b", {{"booleano", true}}}}));
    }
}

TEST_F(PreferenciasTest, GravacoesSimultaneasDeMuitasThreadsNaoSePerdem) {
    constexpr int threads = 8;
    constexpr int porThread = 25;
    std::vector<std::thread> grupo;
    for (int t = 0; t < threads; ++t) {
        grupo.emplace_back([&, t] {
            for (int i = 0; i < porThread; ++i)
                loja_.definirTexto(std::to_string(t) + "-" + std::to_string(i), "v");
        });
    }
    for (auto& thread : grupo)
        thread.join();
    EXPECT_EQ(json::parse(conteudo()).size(), std::size_t{threads * porThread});
}

TEST_F(PreferenciasTest, PastaSemPermissaoDeEscritaFalhaEmSilencioSemPerderNada) {
    loja_.definirTexto("servidor", "http://antes");
    std::filesystem::permissions(pasta_.caminho(), std::filesystem::perms(0755));
    std::filesystem::permissions(arquivo().parent_path(), std::filesystem::perms(0755));
    std::filesystem::permissions(arquivo(), std::filesystem::perms(0644));

    const auto lido = FeskTestes::semPrivilegios([this] {
        loja_.definirTexto("servidor", "http://depois");
        loja_.definirBooleano("outro", true);
        return loja_.texto("servidor").value_or("<ausente>");
    });

    EXPECT_EQ(lido, "http://antes");
    EXPECT_EQ(loja_.texto("servidor"), "http://antes");
    EXPECT_EQ(loja_.booleano("outro"), std::nullopt);
    std::vector<std::filesystem::path> presentes;
    for (const auto& item : std::filesystem::directory_iterator(arquivo().parent_path()))
        presentes.push_back(item.path());
    EXPECT_EQ(presentes, std::vector{arquivo()});
}

}  // namespace
