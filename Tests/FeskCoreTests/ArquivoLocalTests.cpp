#include "FeskCore/ArquivoLocal.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace FeskCore;

TEST(ArquivoLocal, IgualdadeEHashUsamOsQuatroCampos) {
    const ArquivoLocal base{"/a/b.jpg", "b.jpg", 10, 1.5};
    const std::hash<ArquivoLocal> hash;

    const ArquivoLocal copia = base;
    EXPECT_EQ(copia, base);
    EXPECT_EQ(hash(copia), hash(base));

    const std::vector<ArquivoLocal> diferentes{
        {"/a/c.jpg", "b.jpg", 10, 1.5},          {"/a/b.jpg", "c.jpg", 10, 1.5},
        {"/a/b.jpg", "b.jpg", 11, 1.5},          {"/a/b.jpg", "b.jpg", 10, 1.25},
        {"/a/b.jpg", "b.jpg", 10, std::nullopt},
    };
    for (const auto& outro : diferentes) {
        EXPECT_NE(outro, base);
        EXPECT_NE(hash(outro), hash(base));
    }
    // Absent is its own value, not zero.
    EXPECT_NE((ArquivoLocal{"/x", "x", 0, std::nullopt}), (ArquivoLocal{"/x", "x", 0, 0.0}));
    EXPECT_EQ((ArquivoLocal{"/x", "x", 0, std::nullopt}),
              (ArquivoLocal{"/x", "x", 0, std::nullopt}));
}
