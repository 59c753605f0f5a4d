#include "FeskCore/Base/Unicode.h"

#include <gtest/gtest.h>

#include <string>

using namespace FeskCore;

TEST(Unicode, FormaCEMinusculas) {
    struct Caso {
        std::string entrada, nfc, minusculas;
    };
    const Caso casos[]{
        {"IMG_0001.JPG", "IMG_0001.JPG", "img_0001.jpg"},
        {"Cafe\u0301/MU\u0308SICA", "Caf\u00e9/M\u00dcSICA", "cafe\u0301/mu\u0308sica"},
        {"\u00c9CRAN", "\u00c9CRAN", "\u00e9cran"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.entrada);
        EXPECT_EQ(Unicode::nfc(caso.entrada), caso.nfc);
        EXPECT_EQ(Unicode::minusculas(caso.entrada), caso.minusculas);
    }
    // Linux names may hold bytes that are not UTF-8: they survive, the rest is still composed.
    EXPECT_EQ(Unicode::nfc("a\xff"
                           "e\xcc\x81"),
              "a\xff\xc3\xa9");
}
