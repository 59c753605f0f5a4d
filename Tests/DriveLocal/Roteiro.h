#pragma once

#include <condition_variable>
#include <cstdint>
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

    // Holds the calling request until soltar(), for a minute at most; not at all while off.
    void segurar();
    // Lets every request held now go on; later calls of a holding fault are held again.
    void soltar();
    // Requests held now.
    int segurados();
    // Off while the server goes down: every held request goes on and none is held.
    void permitirSegurar(bool permitido);

private:
    std::mutex trava_;
    std::vector<Falha> falhas_;
    std::map<std::string, int> chamadas_;
    std::condition_variable solto_;
    // Raised by each soltar(): a request held under an older value goes on.
    std::uint64_t soltura_ = 0;
    int segurados_ = 0;
    bool permitido_ = true;
};

}  // namespace DriveLocal
