#include "FeskCore/Base/Texto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace FeskCore;

TEST(Texto, MinusculasAsciiSoMexemDeAAteZ) {
    EXPECT_EQ(Texto::minusculasAscii("W/\"ABCdef-0129\""), "w/\"abcdef-0129\"");
    // The neighbours of the two letter ranges and bytes outside ASCII stay as they are.
    EXPECT_EQ(Texto::minusculasAscii("ÉTAG \xC9@[`{AZ"), "Étag \xC9@[`{az");
    EXPECT_EQ(Texto::minusculasAscii(""), "");
}

TEST(Texto, HexComDoisDigitosMinusculosPorByte) {
    EXPECT_EQ(Texto::hex(std::vector<std::uint8_t>{0x00, 0x09, 0x0a, 0x7f, 0x80, 0xf0, 0xff}),
              "00090a7f80f0ff");
    EXPECT_EQ(Texto::hex({}), "");
}
