#include "FeskNotch/Servicos/InicioAutomatico.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Disco.h"

using namespace FeskNotch;

namespace {

std::string linhaExec(const std::string& conteudo) {
    std::istringstream linhas(conteudo);
    for (std::string linha; std::getline(linhas, linha);)
        if (linha.starts_with("Exec=")) return linha;
    return "<sem Exec>";
}

TEST(InicioAutomatico, OCaminhoVaiEntreAspasComOsEscapesDaEntrada) {
    struct Caso {
        std::string executavel;
        std::string exec;
    };
    const Caso casos[] = {
        {"/opt/fesk.notch.app/fesk.notch", R"(Exec="/opt/fesk.notch.app/fesk.notch")"},
        {"/home/ana/Meus Apps/fesk.notch.app/fesk.notch",
         R"(Exec="/home/ana/Meus Apps/fesk.notch.app/fesk.notch")"},
        {R"(/tmp/a "b"/$HOME/fesk.notch)", R"(Exec="/tmp/a \\"b\\"/\\$HOME/fesk.notch")"},
        {R"(/tmp/c\d/fesk.notch)", R"(Exec="/tmp/c\\\\d/fesk.notch")"},
        {"/tmp/`id`/fesk.notch", R"(Exec="/tmp/\\`id\\`/fesk.notch")"},
        {"/tmp/100%u/fesk.notch", R"(Exec="/tmp/100%%u/fesk.notch")"},
        {"/tmp/linha\nnova/fesk.notch", R"(Exec="/tmp/linha\nnova/fesk.notch")"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(linhaExec(InicioAutomatico::conteudo(caso.executavel)), caso.exec);
}

TEST(InicioAutomatico, RegistrarEscreveAEntradaNaPastaDeAutostart) {
    FeskTestes::CasaTemporaria casa;
    const std::string executavel = R"(/home/ana/Meus "Apps"/$x/fesk.notch.app/fesk.notch)";
    EXPECT_FALSE(InicioAutomatico::ativo());
    ASSERT_TRUE(InicioAutomatico::registrar(executavel));
    const auto entrada = casa.configuracao() / "autostart" / "fesk.notch.desktop";
    EXPECT_EQ(InicioAutomatico::entrada(), entrada);
    EXPECT_EQ(Disco::ler(entrada),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=fesk.notch\n"
              R"(Exec="/home/ana/Meus \\"Apps\\"/\\$x/fesk.notch.app/fesk.notch")"
              "\n"
              "Terminal=false\n");
    EXPECT_TRUE(InicioAutomatico::ativo());

    EXPECT_TRUE(InicioAutomatico::desregistrar());
    EXPECT_FALSE(std::filesystem::exists(entrada));
    EXPECT_TRUE(InicioAutomatico::desregistrar());
}

TEST(InicioAutomatico, UmaEntradaEscondidaNaoContaComoAtiva) {
    FeskTestes::CasaTemporaria casa;
    struct Caso {
        const char* acrescimo;
        bool ativa;
    };
    const Caso casos[] = {
        {"Hidden=true\n", false},
        {"Hidden = true\n", false},
        {"Hidden=false\n", true},
        {"[Desktop Action Sair]\nHidden=true\n", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.acrescimo);
        InicioAutomatico::registrar("/opt/fesk.notch.app/fesk.notch");
        std::ofstream(InicioAutomatico::entrada(), std::ios::app) << caso.acrescimo;
        EXPECT_EQ(InicioAutomatico::ativo(), caso.ativa);
    }
}

}  // namespace
