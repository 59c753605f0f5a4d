#include <gtest/gtest.h>

#include <iterator>

#include "FeskNotch/Modelo/CorDestaque.h"

using namespace FeskNotch;

namespace {

TEST(CorDestaque, RawValuesNamesAndColours) {
    struct Caso {
        CorDestaque::Caso caso;
        const char* valor;
        const char* nome;
        int r, g, b;
    };
    const Caso casos[]{
        {CorDestaque::azul, "azul", "Azul", 0x00, 0x7A, 0xFF},
        {CorDestaque::roxo, "roxo", "Roxo", 0xA5, 0x50, 0xA7},
        {CorDestaque::rosa, "rosa", "Rosa", 0xF7, 0x4F, 0x9E},
        {CorDestaque::vermelho, "vermelho", "Vermelho", 0xFF, 0x52, 0x57},
        {CorDestaque::laranja, "laranja", "Laranja", 0xF7, 0x82, 0x1B},
        {CorDestaque::amarelo, "amarelo", "Amarelo", 0xFF, 0xC6, 0x00},
        {CorDestaque::verde, "verde", "Verde", 0x30, 0xD1, 0x58},
        {CorDestaque::grafite, "grafite", "Grafite", 0x8C, 0x8C, 0x8C},
    };
    ASSERT_EQ(CorDestaque::todas.size(), std::size(casos));
    for (std::size_t n = 0; n < std::size(casos); ++n) {
        const Caso& caso = casos[n];
        SCOPED_TRACE(caso.valor);
        const CorDestaque cor(caso.caso);
        EXPECT_EQ(CorDestaque::todas[n], caso.caso) << "declaration order";
        EXPECT_EQ(cor.valor(), caso.valor);
        EXPECT_EQ(cor.nome(), caso.nome);
        EXPECT_EQ(CorDestaque::deValor(caso.valor), cor);
        const QColor qcor = cor.cor();
        EXPECT_EQ(qcor.spec(), QColor::Rgb);
        EXPECT_EQ(qcor.red(), caso.r);
        EXPECT_EQ(qcor.green(), caso.g);
        EXPECT_EQ(qcor.blue(), caso.b);
        EXPECT_EQ(qcor.alpha(), 255);
    }
    const QColor grafite = CorDestaque(CorDestaque::grafite).cor();
    EXPECT_FLOAT_EQ(grafite.redF(), 140.0f / 255.0f);
    EXPECT_FLOAT_EQ(grafite.greenF(), 140.0f / 255.0f);
    EXPECT_FLOAT_EQ(grafite.blueF(), 140.0f / 255.0f);
    EXPECT_FLOAT_EQ(grafite.alphaF(), 1.0f);
}

TEST(CorDestaque, OnlyExactRawValuesNameACase) {
    for (const char* texto : {"Azul", "AZUL", "azul ", " azul", "", "cinza", "grafite\n"})
        EXPECT_EQ(CorDestaque::deValor(texto), std::nullopt) << '"' << texto << '"';
    EXPECT_EQ(CorDestaque::atual, CorDestaque::azul) << "the accent at launch";
}

}  // namespace
