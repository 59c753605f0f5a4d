#include "FeskCore/Base/TabelaDePosicoes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FeskCore;

namespace {

// Files the texts by a hash the test chooses, so that many share one.
struct Textos {
    std::vector<std::string> textos;
    TabelaDePosicoes tabela;
    std::size_t (*hash)(const std::string&);

    std::optional<std::size_t> procurar(const std::string& texto) const {
        return tabela.procurar(hash(texto), [&](std::size_t i) { return textos[i] == texto; });
    }
    void guardar(const std::string& texto) {
        textos.push_back(texto);
        tabela.guardar(hash(texto), textos.size() - 1,
                       [&](std::size_t i) { return textos[i] == texto; });
    }
};

}  // namespace

TEST(TabelaDePosicoes, AchaCadaTextoPorMaisQueOsHashesColidamECresca) {
    for (const auto hash : {+[](const std::string&) -> std::size_t { return 7; },
                            +[](const std::string& t) { return std::hash<std::string>{}(t); }}) {
        Textos textos{.tabela = TabelaDePosicoes(2), .hash = hash};
        EXPECT_EQ(textos.procurar("nada"), std::nullopt) << "an empty table";
        for (int i = 0; i < 300; ++i)
            textos.guardar("arquivo " + std::to_string(i));
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(textos.procurar("arquivo " + std::to_string(i)), std::size_t(i));
        EXPECT_EQ(textos.procurar("arquivo 300"), std::nullopt);

        // The same text again takes the place of the first.
        textos.guardar("arquivo 5");
        EXPECT_EQ(textos.procurar("arquivo 5"), std::size_t(300));
        EXPECT_EQ(textos.procurar("arquivo 6"), std::size_t(6));
    }
    EXPECT_EQ(TabelaDePosicoes().procurar(0, [](std::size_t) { return true; }), std::nullopt);
}
