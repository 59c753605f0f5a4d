/*
 * Pins the exact text Formato produces for counts, sizes, progress pairs, speeds and durations,
 * with a dot between thousands and a comma before decimals. Most tests walk a table of input and
 * expected text, placed around the points where the unit or the rounding changes. One test calls
 * the number formatter from several threads at once.
 */
#include "FeskCore/Formato.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace FeskCore;

namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * KB;
constexpr std::int64_t GB = 1024 * MB;

template <typename T>
struct Caso {
    T entrada;
    std::string esperado;
};

}  // namespace

TEST(Formato, Numero) {
    const std::vector<Caso<std::int64_t>> casos = {
        {0, "0"},          {7, "7"},
        {1234, "1.234"},   {1234567, "1.234.567"},
        {-1234, "-1.234"}, {std::numeric_limits<std::int64_t>::max(), "9.223.372.036.854.775.807"},
    };
    for (const auto& [valor, esperado] : casos)
        EXPECT_EQ(Formato::numero(valor), esperado);
}

TEST(Formato, NumeroDeVariasThreadsAoMesmoTempo) {
    std::vector<std::string> resultados(8);
    {
        // The inner scope ends by destroying the jthreads, which joins them, so the strings are
        // read only after the last write.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < resultados.size(); ++i) {
            // The index is captured by value because the loop changes it; each thread writes its
            // own element and needs no lock.
            threads.emplace_back([&resultados, i] {
                for (int vez = 0; vez < 200; ++vez)
                    resultados[i] = Formato::numero(1234567);
            });
        }
    }
    for (const auto& resultado : resultados)
        EXPECT_EQ(resultado, "1.234.567");
}

TEST(Formato, Tamanho) {
    // The unit is chosen from the byte count before rounding, so MB - 1 reads "1024 KB" and not "1
    // MB". TB starts at 1000 GB rather than 1024: 999.6 GB reads "1000 GB", while 1000 GB is 0.98
    // TB and reads "1 TB". One decimal appears only below 10 in MB and above, so 9.96 MB becomes
    // "10 MB".
    const std::vector<Caso<std::int64_t>> casos = {
        {0, "0 KB"},
        {-1, "0 KB"},
        {-5 * GB, "0 KB"},
        {1, "1 KB"},
        {511, "1 KB"},
        {1536, "2 KB"},
        {MB - 1, "1024 KB"},
        {MB, "1 MB"},
        {MB + MB / 2, "1,5 MB"},
        {static_cast<std::int64_t>(9.96 * MB), "10 MB"},
        {10 * MB, "10 MB"},
        {512 * MB, "512 MB"},
        {GB - 1, "1024 MB"},
        {GB, "1 GB"},
        // A tie rounds as printf rounds it: to even.
        {static_cast<std::int64_t>(1.25 * GB), "1,2 GB"},
        {static_cast<std::int64_t>(99.96 * GB), "100 GB"},
        {static_cast<std::int64_t>(150.4 * GB), "150 GB"},
        {static_cast<std::int64_t>(999.6 * GB), "1000 GB"},
        {1000 * GB, "1 TB"},
        {1536 * GB, "1,5 TB"},
        {std::numeric_limits<std::int64_t>::max(), "8388608 TB"},
    };
    for (const auto& [bytes, esperado] : casos) {
        EXPECT_EQ(Formato::tamanho(bytes), esperado) << bytes;
    }
}

TEST(Formato, ParteDe) {
    struct CasoParte {
        std::int64_t feito;
        std::int64_t total;
        std::string esperado;
    };
    // The first amount drops its unit when it matches the total's, as in "1,5 de 3 GB", and keeps
    // it otherwise. A zero amount goes bare whatever the total's unit.
    const std::vector<CasoParte> casos = {
        {GB + GB / 2, 3 * GB, "1,5 de 3 GB"},
        {512 * MB, 3 * GB, "512 MB de 3 GB"},
        {0, 2 * KB, "0 de 2 KB"},
        {0, 0, "0 de 0 KB"},
        {2 * GB, 1536 * GB, "2 GB de 1,5 TB"},
    };
    for (const auto& [feito, total, esperado] : casos) {
        EXPECT_EQ(Formato::parteDe(feito, total), esperado) << feito << " de " << total;
    }
}

TEST(Formato, Velocidade) {
    const double infinito = std::numeric_limits<double>::infinity();
    const std::vector<Caso<double>> casos = {
        {0, "0 MB/s"},
        {1.5 * MB, "1,5 MB/s"},
        {9.94 * MB, "9,9 MB/s"},
        {9.96 * MB, "10 MB/s"},
        {25.5 * MB, "26 MB/s"},
        {1000.0 * MB, "1000 MB/s"},
        // Not measured values: not-a-number reads as nothing, infinity as the largest count.
        {std::numeric_limits<double>::quiet_NaN(), "0 MB/s"},
        {infinito, "9223372036854775807 MB/s"},
        {1e300, "9223372036854775807 MB/s"},
    };
    for (const auto& [bytesPorSegundo, esperado] : casos) {
        EXPECT_EQ(Formato::velocidade(bytesPorSegundo), esperado) << bytesPorSegundo;
    }
}

TEST(Formato, Duracao) {
    const double infinito = std::numeric_limits<double>::infinity();
    // Seconds round up, so 1.2 gives "2 s" and 59.5 reaches a full minute. Below an hour minutes
    // round up too: 61 s is "2 min". From 3600 s on they round to the nearest: 3629 s is 60.48
    // min, "1 h", and 3630 s is 60.5 min, "1 h 1 min". Infinity is held at the largest 64-bit
    // count of seconds.
    const std::vector<Caso<double>> casos = {
        {0, "1 s"},
        {0.2, "1 s"},
        {-5, "1 s"},
        {1.2, "2 s"},
        {59, "59 s"},
        {59.5, "1 min"},
        {61, "2 min"},
        {3541, "60 min"},
        {3599, "60 min"},
        {3600, "1 h"},
        {3629, "1 h"},
        {3630, "1 h 1 min"},
        {5400, "1 h 30 min"},
        {7170, "2 h"},
        {7199, "2 h"},
        {90061, "25 h 1 min"},
        {std::numeric_limits<double>::quiet_NaN(), "1 s"},
        {-infinito, "1 s"},
        {infinito, "2562047788015215 h 30 min"},
    };
    for (const auto& [segundos, esperado] : casos) {
        EXPECT_EQ(Formato::duracao(segundos), esperado) << segundos;
    }
}
