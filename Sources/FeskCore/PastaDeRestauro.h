#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "FeskCore/Base/Descritor.h"

namespace FeskCore {

// The destination folder of a restore, opened once. Sub-folders are reached from it one name at a
// time and never through a symbolic link, so nothing planted in the tree, before or during the
// restore, can lead a write outside it.
class PastaDeRestauro {
public:
    // Creates the folder, and the folders above it, when missing and opens it. Throws
    // std::filesystem::filesystem_error when it cannot.
    explicit PastaDeRestauro(std::filesystem::path caminho);

    const std::filesystem::path& caminho() const { return caminho_; }

    // Opens the folder that `nomes` (plain names, no "/") lead to from here, creating those that
    // are missing. Absent when one of them is taken by something other than a folder (a file, a
    // link); throws std::filesystem::filesystem_error when the system refuses otherwise.
    std::optional<Descritor> subpasta(std::span<const std::string> nomes) const;

private:
    std::filesystem::path caminho_;
    Descritor descritor_;
};

}  // namespace FeskCore
