#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "FeskCore/ListaDeArquivos.h"

namespace FeskCore {

// Two switches that leave out files a backup of a camera card rarely wants.
struct Filtro {
    // Why records were dropped, in the user's words: the keys of the counts.
    static constexpr std::string_view motivoPrevias = "prévias da câmera (LRV e THM)";
    static constexpr std::string_view motivoJpgComRaw = "JPG com RAW da mesma foto";

    // Drops the camera's side files (".lrv", ".thm").
    bool auxiliares = false;
    // Drops a JPEG that has a RAW file of the same path and base name beside it.
    bool jpgComRaw = false;

    // The records kept, in their input order, and how many were dropped for each reason.
    std::pair<ListaDeArquivos, std::map<std::string, int>> aplicarContando(
        ListaDeArquivos arquivos) const;
};

}  // namespace FeskCore
