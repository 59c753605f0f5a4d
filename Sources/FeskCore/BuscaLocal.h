#pragma once

#include <string>
#include <vector>

#include "FeskCore/DriveAPI.h"

// Search of the backups in the cached index, at once and without the network.
namespace FeskCore::BuscaLocal {

// Backups whose name matches `busca` (case and accents ignored), at most 30, and, unless a
// destination is being chosen (`paraSalvar`), sub-folders whose last component matches, at most
// 20, after them. Index order throughout.
std::vector<DriveAPI::Backup> resultados(const DriveAPI::Indice& indice, const std::string& busca,
                                         bool paraSalvar);

}  // namespace FeskCore::BuscaLocal
