/*
 * Checks that an Inventario gives back each stored record unchanged, whether read whole, field by
 * field or through its iterators. The same records are the input and the expected values, and
 * after being emptied the inventory must work like a new one.
 */
#include "FeskCore/Inventario.h"

#include <gtest/gtest.h>

#include <vector>

using namespace FeskCore;
using Guardado = DriveAPI::Guardado;

TEST(Inventario, DevolveCadaRegistroComoFoiLidoEEsvazia) {
    const std::vector<Guardado> guardados{
        {"a.jpg", 10, "ready", "0cc175b9c0f1b6a831c399e269772661", std::nullopt, 1.6e12},
        {"sub/b.mov", 1 << 30, "uploading", "abc-3", 8 << 20, std::nullopt},
        // Empty and absent checksums stay apart, and so do a part size of 0 and none.
        {"c.txt", 0, "", "", 0, 0.0},
        {"Caf\u00e9/d.txt", 3, "READY", std::nullopt, std::nullopt, std::nullopt},
    };
    Inventario inventario(guardados);
    ASSERT_EQ(inventario.size(), guardados.size());
    for (std::size_t i = 0; i < guardados.size(); ++i) {
        SCOPED_TRACE(guardados[i].path);
        EXPECT_EQ(inventario[i], guardados[i]);
        EXPECT_EQ(inventario.path(i), guardados[i].path);
        EXPECT_EQ(inventario.tamanho(i), guardados[i].size);
        // The status is compared exactly, so the row with "READY" in capitals is not ready.
        EXPECT_EQ(inventario.pronto(i), guardados[i].status == "ready");
        EXPECT_EQ(inventario.checksum(i), guardados[i].checksum);
        EXPECT_EQ(inventario.partSize(i), guardados[i].partSize);
        EXPECT_EQ(inventario.lastModified(i), guardados[i].lastModified);
    }
    EXPECT_EQ(std::vector<Guardado>(inventario.begin(), inventario.end()), guardados);

    inventario.limpar();
    EXPECT_TRUE(inventario.empty());
    inventario.juntar(guardados[1]);
    // Equality with an inventory built directly from the one record shows that nothing from before
    // limpar remains.
    EXPECT_EQ(inventario, Inventario{guardados[1]});
}
