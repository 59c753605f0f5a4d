#pragma once

#include <string>
#include <vector>

#include "FeskCore/ArquivoLocal.h"

namespace FeskTestes {

// The `caminho` of each file, in the list's order.
inline std::vector<std::string> caminhos(const std::vector<FeskCore::ArquivoLocal>& arquivos) {
    std::vector<std::string> resultado;
    for (const auto& arquivo : arquivos)
        resultado.push_back(arquivo.caminho);
    return resultado;
}

}  // namespace FeskTestes
