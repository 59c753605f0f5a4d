#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FeskCore/ArquivoLocal.h"

namespace FeskCore {

// Two switches that leave out files a backup of a camera card rarely wants.
struct Filtro {
    // Drops the camera's side files (".lrv", ".thm").
    bool auxiliares = false;
    // Drops a JPEG that has a RAW file of the same path and base name beside it.
    bool jpgComRaw = false;

    // The records kept, in their input order, and how many were dropped for each reason.
    std::pair<std::vector<ArquivoLocal>, std::map<std::string, int>> aplicarContando(
        std::vector<ArquivoLocal> arquivos) const;
};

}  // namespace FeskCore
