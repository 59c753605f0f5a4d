// What a URI written by a drop target names as the place of a dragged-out folder.
#include <gtest/gtest.h>

#include <QSysInfo>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "FeskNotch/Painel/PromessaDePasta.h"

using FeskNotch::PromessaDePasta;
namespace fs = std::filesystem;

namespace {

TEST(PromessaDePasta, OnlyALocalAbsolutePathEndingInANameIsAPlace) {
    using Lugar = std::optional<std::pair<fs::path, std::string>>;
    const std::string maquina = QSysInfo::machineHostName().toStdString();
    const std::pair<std::string, Lugar> casos[] = {
        {"file:///tmp/a/Praia%202023", Lugar{{"/tmp/a", "Praia 2023"}}},
        {"file:///tmp/%C3%A1gua", Lugar{{"/tmp", "água"}}},
        {"FILE://LocalHost/tmp/x", Lugar{{"/tmp", "x"}}},
        {"file://" + maquina + "/tmp/x", Lugar{{"/tmp", "x"}}},
        {"file:/x", Lugar{{"/", "x"}}},
        {"file://outra/tmp/x", std::nullopt},
        {"file://user@localhost/tmp/x", std::nullopt},
        {"http://localhost/tmp/x", std::nullopt},
        {"file:tmp/x", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:///", std::nullopt},
        {"file:///tmp/.", std::nullopt},
        {"file:///tmp/%2e%2E", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/a%zz", std::nullopt},
        {"file:///tmp/a%2", std::nullopt},
    };
    for (const auto& [uri, lugar] : casos)
        EXPECT_EQ(PromessaDePasta::destino(uri), lugar) << uri;
}

}  // namespace
