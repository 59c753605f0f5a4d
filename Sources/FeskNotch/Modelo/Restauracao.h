#pragma once

#include <QUuid>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace FeskNotch {

// One restore row.
struct Restauracao {
    QUuid id = QUuid::createUuid();
    std::string nome;
    // The local folder that receives the files.
    std::filesystem::path destino;
    std::int64_t total = 0;
    std::int64_t feito = 0;
    bool terminou = false;
    // Absent when the restore succeeded or still runs.
    std::optional<std::string> falha;

    bool operator==(const Restauracao&) const = default;
};

}  // namespace FeskNotch
