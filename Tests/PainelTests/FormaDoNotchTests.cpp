#include <gtest/gtest.h>

#include "FeskNotch/Painel/FormaDoNotch.h"

using FeskNotch::FormaDoNotch;

namespace {

TEST(FormaDoNotch, InsideAndOutsideTheOutline) {
    struct Caso {
        const char* nome;
        double raio;
        QRectF caixa;
        std::vector<QPointF> dentro;
        std::vector<QPointF> fora;
    };
    const std::vector<Caso> casos = {
        {"collapsed, radius 10",
         10,
         {0, 0, 200, 40},
         {{100, 20}, {7, 2}, {193, 2}, {8.5, 25}, {100, 39.5}},
         {{4, 2}, {4, 30}, {9, 39.5}, {191.5, 39.5}, {193, 30}, {100, 40.5}}},
        {"radius larger than half the height: 20",
         100,
         {0, 0, 200, 40},
         {{28, 39}, {100, 39.5}},
         {{10, 38}, {12, 37}}},
        {"radius larger than half the body: 7",
         100,
         {0, 0, 30, 40},
         {{15, 39.5}, {9, 30}},
         {{9, 39.5}}},
        {"height 0: only the two flaps",
         10,
         {0, 0, 200, 0},
         {{7, 2}, {193, 2}},
         {{4, 2}, {100, 1}, {100, 5}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const QPainterPath p = FormaDoNotch{caso.raio, 8}.path(caso.caixa);
        for (const QPointF& ponto : caso.dentro)
            EXPECT_TRUE(p.contains(ponto)) << ponto.x() << "," << ponto.y();
        for (const QPointF& ponto : caso.fora)
            EXPECT_FALSE(p.contains(ponto)) << ponto.x() << "," << ponto.y();
    }
}

TEST(FormaDoNotch, ABoxNarrowerThanItsFlapsKeepsARadiusOfZero) {
    const QPainterPath p = FormaDoNotch{10, 8}.path({0, 0, 10, 40});
    EXPECT_LE(p.boundingRect().bottom(), 40);
    EXPECT_GE(p.boundingRect().left(), 0);
    EXPECT_LE(p.boundingRect().right(), 10);
}

}  // namespace
