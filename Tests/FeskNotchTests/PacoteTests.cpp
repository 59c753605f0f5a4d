#include "FeskNotch/Servicos/Pacote.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "FeskNotch/Servicos/Atualizador.h"
#include "FeskNotch/Servicos/Disco.h"
#include "PastaTemporaria.h"

using namespace FeskNotch;

TEST(Pacote, AVersaoVemDoMetadadoDoPacote) {
    struct Caso {
        std::optional<std::string> metadado;
        std::optional<std::string> versao;
    };
    const Caso casos[] = {
        {R"({"identificador": "zuviz.fesk.notch", "versao": "1.4.2"})", "1.4.2"},
        {R"({"versao": "2"})", "2"},
        {R"({"versao": 2})", std::nullopt},
        {R"({"identificador": "zuviz.fesk.notch"})", std::nullopt},
        {R"(["1.4.2"])", std::nullopt},
        {"versao=1.4.2", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.metadado.value_or("<sem metadado>"));
        FeskTestes::PastaTemporaria pasta;
        if (caso.metadado) pasta.escrever(Pacote::nomeDoMetadado, *caso.metadado);
        EXPECT_EQ(Pacote::versao(pasta.caminho()), caso.versao);
    }
}

TEST(Pacote, AConstrucaoFazUmPacoteComAVersaoDoProjeto) {
    const std::filesystem::path pacote = FESK_PACOTE_DA_CONSTRUCAO;
    EXPECT_EQ(pacote.filename(), "fesk.notch.app");
    EXPECT_EQ(Pacote::versao(pacote), FESK_VERSAO_DO_PROJETO);
    const auto metadado =
        nlohmann::json::parse(Disco::ler(pacote / Pacote::nomeDoMetadado).value_or("{}"));
    EXPECT_EQ(metadado.value("identificador", ""), "zuviz.fesk.notch");
}

TEST(Pacote, ForaDeUmPacoteAVersaoEmExecucaoEZero) {
    EXPECT_EQ(Pacote::pasta(), Pacote::executavel().parent_path());
    EXPECT_EQ(std::filesystem::path(Pacote::executavel()).filename(), "fesk_notch_tests");
    EXPECT_EQ(Atualizador::atual(), "0");
}
