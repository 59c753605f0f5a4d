#include "FeskCore/Base/EmParalelo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FeskCore/Base/Tarefa.h"

using namespace FeskCore;

TEST(EmParalelo, ListaVaziaNaoComecaNada) {
    std::atomic<int> chamadas = 0;
    auto saida = emParalelo(std::vector<int>{}, 4, [&](int) { return ++chamadas; });
    EXPECT_TRUE(saida.empty());
    EXPECT_EQ(chamadas, 0);
}

TEST(EmParalelo, LimiteMaiorQueAListaComecaTodos) {
    std::latch todos(3);
    auto saida = emParalelo(std::vector<int>{1, 2, 3}, 8, [&](int x) {
        todos.arrive_and_wait();  // would block forever if any element waited for another
        return x * 10;
    });
    EXPECT_EQ(saida, (std::vector<int>{10, 20, 30}));
}

TEST(EmParalelo, JanelaDeslizanteEResultadosNaOrdemDaLista) {
    // Limit 2, four elements: element 0 ends last; element 2 may start only when one of the
    // first two has ended, and results still come back in list order.
    std::binary_semaphore liberaZero(0);
    std::mutex trava;
    std::vector<std::string> eventos;
    auto anotar = [&](std::string e) {
        std::lock_guard lock(trava);
        eventos.push_back(std::move(e));
    };
    auto saida = emParalelo(std::vector<int>{0, 1, 2, 3}, 2, [&](int x) {
        anotar("começa " + std::to_string(x));
        if (x == 0) liberaZero.acquire();
        anotar("acaba " + std::to_string(x));
        // Released only after its own end is noted, so element 0 surely ends last.
        if (x == 3) liberaZero.release();
        return std::optional<int>(x == 2 ? std::nullopt : std::optional<int>(x));
    });
    ASSERT_EQ(saida.size(), 4u);
    EXPECT_EQ(saida[0], 0);
    EXPECT_EQ(saida[1], 1);
    EXPECT_EQ(saida[2], std::nullopt);
    EXPECT_EQ(saida[3], 3);
    auto posicao = [&](const std::string& e) {
        return std::find(eventos.begin(), eventos.end(), e) - eventos.begin();
    };
    EXPECT_LT(posicao("acaba 1"), posicao("começa 2"));
    EXPECT_LT(posicao("acaba 2"), posicao("começa 3"));
    EXPECT_EQ(eventos.back(), "acaba 0");
}

TEST(EmParalelo, FalhaCancelaOsOutrosEsperaTodosENaoComecaOsDeFora) {
    std::atomic<int> comecados = 0;
    std::atomic<int> terminados = 0;
    std::latch doisRodando(2);
    auto executar = [&] {
        emParalelo(std::vector<int>{0, 1, 2, 3, 4}, 2, [&](int x) {
            ++comecados;
            doisRodando.count_down();
            struct Fim {
                std::atomic<int>& n;
                ~Fim() { ++n; }
            } fim{terminados};
            if (x == 1) {
                doisRodando.wait();
                throw std::runtime_error("falhou");
            }
            Tarefa::dormir(3600);  // ends only through the group's cancellation
            return x;
        });
    };
    EXPECT_THROW(executar(), std::runtime_error);
    EXPECT_EQ(comecados, 2);
    EXPECT_EQ(terminados, 2);
}

TEST(EmParalelo, RelataAFalhaObservadaPrimeiro) {
    auto executar = [] {
        emParalelo(std::vector<int>{0, 1}, 2, [](int x) -> int {
            if (x == 1) throw std::runtime_error("antes");
            try {
                Tarefa::dormir(3600);
            } catch (const Cancelado&) {
                // Fails too, but only after the first failure was observed.
                throw std::logic_error("depois");
            }
            return x;
        });
    };
    try {
        executar();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "antes");
    }
}

TEST(EmParalelo, FormaDePares) {
    std::vector<std::pair<std::string, int>> pares = {{"a", 1}, {"b", 2}, {"c", 3}};
    auto saida =
        emParalelo(pares, 8, [](const std::string& s, int n) { return s + std::to_string(n); });
    EXPECT_EQ(saida, (std::vector<std::string>{"a1", "b2", "c3"}));
}

TEST(EmParalelo, CancelarQuemChamaCancelaOsCorpos) {
    std::stop_source fonte;
    Tarefa::Escopo escopo(fonte.get_token());
    std::latch comecaram(2);
    std::jthread cancelador([&] {
        comecaram.wait();
        fonte.request_stop();
    });
    EXPECT_THROW(emParalelo(std::vector<int>{1, 2}, 2,
                            [&](int x) {
                                comecaram.count_down();
                                Tarefa::dormir(3600);
                                return x;
                            }),
                 Cancelado);
}

TEST(EmParalelo, GanchosRodamEmQuemChamaAntesDeCadaInicioEDepoisDeCadaFim) {
    // Limit 2: element 0 ends last, so the bodies end in the order 1, 2, 3, 0.
    std::binary_semaphore liberaZero(0);
    std::mutex trava;
    std::vector<std::string> eventos;
    std::vector<std::thread::id> threadsDosGanchos;
    auto anotar = [&](std::string e, bool gancho) {
        std::lock_guard lock(trava);
        eventos.push_back(std::move(e));
        if (gancho) threadsDosGanchos.push_back(std::this_thread::get_id());
    };
    std::vector<std::pair<int, int>> depois;
    auto saida = emParalelo(
        std::vector<int>{0, 1, 2, 3}, 2,
        [&](int x) {
            anotar("começa " + std::to_string(x), false);
            if (x == 0) liberaZero.acquire();
            return x * 10;
        },
        [&](int x) { anotar("antes " + std::to_string(x), true); },
        [&](int x, int resultado) {
            anotar("depois " + std::to_string(x), true);
            depois.emplace_back(x, resultado);
            // Only once element 3's end was seen, so element 0 surely ends after it.
            if (x == 3) liberaZero.release();
        });
    EXPECT_EQ(saida, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(depois, (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 30}, {0, 0}}));
    auto posicao = [&](const std::string& e) {
        return std::find(eventos.begin(), eventos.end(), e) - eventos.begin();
    };
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_LT(posicao("antes " + std::to_string(x)), posicao("começa " + std::to_string(x)));
    }
    EXPECT_LT(posicao("depois 1"), posicao("antes 2"));
    EXPECT_LT(posicao("depois 2"), posicao("antes 3"));
    ASSERT_EQ(threadsDosGanchos.size(), 8u);
    for (const auto& thread : threadsDosGanchos)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(EmParalelo, GanchoQueFalhaCancelaOsCorposENaoComecaOsDeFora) {
    std::atomic<int> comecados = 0;
    std::atomic<int> terminados = 0;
    auto executar = [&] {
        emParalelo(
            std::vector<int>{0, 1, 2, 3}, 2,
            [&](int x) {
                ++comecados;
                struct Fim {
                    std::atomic<int>& n;
                    ~Fim() { ++n; }
                } fim{terminados};
                if (x == 0) Tarefa::dormir(3600);  // ends only through the group's cancellation
                return x;
            },
            [](int x) {
                if (x == 2) throw std::runtime_error("não começa");
            });
    };
    EXPECT_THROW(executar(), std::runtime_error);
    EXPECT_EQ(comecados, 2);
    EXPECT_EQ(terminados, 2);
}
