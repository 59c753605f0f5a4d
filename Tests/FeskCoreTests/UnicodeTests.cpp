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

TEST(Unicode, ANameIsIsolatedOnlyWhenItHasADirectionAndCannotEscapeIt) {
    const std::string abre = "\u2068";
    const std::string fecha = "\u2069";
    struct Caso {
        const char* nome;
        std::string entrada, saida;
    };
    const Caso casos[]{
        {"ASCII", "Viagem 2024", "Viagem 2024"},
        {"accented letters and punctuation", "Caf\u00e9 (15 anos) \u203A",
         "Caf\u00e9 (15 anos) \u203A"},
        {"bytes that are not UTF-8", "a\xff", "a\xff"},
        {"right-to-left letters", "\u05e9\u05dc\u05d5\u05dd",
         abre + "\u05e9\u05dc\u05d5\u05dd" + fecha},
        {"Arabic digits", "\u0663\u0664", abre + "\u0663\u0664" + fecha},
        {"an override never closed", "\u202eViagem", abre + "\u202eViagem" + fecha},
        {"an isolate never closed is closed before ours", "\u2066Viagem",
         abre + "\u2066Viagem" + fecha + fecha},
        {"a closed isolate stays as it is", "\u2067ab\u2069c", abre + "\u2067ab\u2069c" + fecha},
        {"a stray pop that would close ours is left out", "a\u2069\u202eb",
         abre + "a\u202eb" + fecha},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(Unicode::isolado(caso.entrada), caso.saida);
    }
}

TEST(Unicode, ParaOTerminalEscreveOsControlesComoTexto) {
    struct Caso {
        std::string entrada, saida;
    };
    const Caso casos[]{
        {"https://drive.exemplo/férias", "https://drive.exemplo/férias"},
        {"a\x1b]0;titulo\x07z", "a\\x1b]0;titulo\\x07z"},
        {"linha\r\nnova\t\x7f", "linha\\x0d\\x0anova\\x09\\x7f"},
        // C1 controls (here CSI) as UTF-8, and bytes that are not UTF-8 at all.
        {"a\u009b31mb", "a\\xc2\\x9b31mb"},
        {"a\x9b"
         "31m\xff",
         "a\\x9b31m\\xff"},
        {std::string("nul\0fim", 7), "nul\\x00fim"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Unicode::paraOTerminal(caso.entrada), caso.saida) << caso.saida;
}
