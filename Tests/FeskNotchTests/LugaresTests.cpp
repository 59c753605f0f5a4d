#include "FeskNotch/Servicos/Lugares.h"

#include <gtest/gtest.h>

#include "CasaTemporaria.h"

using namespace FeskNotch;

TEST(Lugares, CadaLugarSegueSuaVariavelOuCaiNaCasa) {
    struct Caso {
        const char* variavel;
        std::filesystem::path (*lugar)();
        const char* padraoNaCasa;
    };
    const Caso casos[] = {
        {"XDG_CONFIG_HOME", &Lugares::configuracao, ".config"},
        {"XDG_DATA_HOME", &Lugares::dados, ".local/share"},
        {"XDG_STATE_HOME", &Lugares::estado, ".local/state"},
        {"XDG_CACHE_HOME", &Lugares::cache, ".cache"},
    };
    FeskTestes::CasaTemporaria casa;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.variavel);
        setenv(caso.variavel, "/em/outro/lugar", 1);
        EXPECT_EQ(caso.lugar(), "/em/outro/lugar");
        // A relative value is invalid and ignored, like an empty or missing one.
        for (const char* ignorado : {"relativo/pasta", ""}) {
            setenv(caso.variavel, ignorado, 1);
            EXPECT_EQ(caso.lugar(), casa.casa() / caso.padraoNaCasa);
        }
        unsetenv(caso.variavel);
        EXPECT_EQ(caso.lugar(), casa.casa() / caso.padraoNaCasa);
    }
}
