#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Servidor.h"

namespace DriveLocal {

// The fault script: counts the calls of each route and tells which fault, if any, applies to a
// call (see Falha in Servidor.h).
class Roteiro {
public:
    void programar(Falha falha);
    void limpar();
    // Counts one call of the route; the first programmed fault whose window holds it.
    std::optional<Falha> chamada(const std::string& rota);

private:
    std::mutex trava_;
    std::vector<Falha> falhas_;
    std::map<std::string, int> chamadas_;
};

}  // namespace DriveLocal
