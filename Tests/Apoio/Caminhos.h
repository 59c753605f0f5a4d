#pragma once

#include <string>
#include <vector>

#include "FeskCore/ListaDeArquivos.h"

namespace FeskTestes {

// The `caminho` of each file, in the list's order.
inline std::vector<std::string> caminhos(const FeskCore::ListaDeArquivos& arquivos) {
    std::vector<std::string> resultado;
    for (std::size_t i = 0; i < arquivos.size(); ++i)
        resultado.push_back(arquivos.caminho(i));
    return resultado;
}

}  // namespace FeskTestes
