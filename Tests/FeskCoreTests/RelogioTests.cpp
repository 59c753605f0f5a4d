#include "FeskCore/Relogio.h"

#include <gtest/gtest.h>

#include "TempoFalso.h"

using namespace FeskCore;

TEST(Relogio, PassaAPrimeiraVezEDepoisSoComOIntervaloDesdeAUltimaQuePassou) {
    FeskTestes::ComTempoFalso tempo;
    Relogio relogio;
    EXPECT_TRUE(relogio.passou(0.5));
    EXPECT_FALSE(relogio.passou(0.5)) << "no time went by";
    tempo->avancar(0.2);
    EXPECT_FALSE(relogio.passou(0.5));
    tempo->avancar(0.3);
    EXPECT_TRUE(relogio.passou(0.5)) << "0.5 s after the last pass; the refusal did not count";
    tempo->avancar(0.49);
    EXPECT_FALSE(relogio.passou(0.5));
    tempo->avancar(5);
    EXPECT_TRUE(relogio.passou(0.5));
    EXPECT_TRUE(Relogio().passou(1e9)) << "a new clock lets the first question through";
}
