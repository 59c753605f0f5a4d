#pragma once

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Servidor.h"

namespace DriveLocal {

// The fault script: counts the calls of each route and tells which fault, if any, applies to a
// call (see Falha in Servidor.h).
class Roteiro {
public:
    void programar(Falha falha);
    // Drops every fault, and with them every hold, and restarts the call counts.
    void limpar();
    // Drops the route's holding faults and lets its held requests go on.
    void largar(const std::string& rota);
    // Counts one call of the route; the first programmed fault whose window holds it.
    std::optional<Falha> chamada(const std::string& rota);

    // Holds the calling request of that route until soltar() lets the route go or its holding
    // fault is dropped, for a minute at most; not at all while off.
    void segurar(const std::string& rota);
    // Lets every request held now go on, only those of one route when rota is given; later calls
    // of a holding fault are held again.
    void soltar(std::string_view rota = {});
    // Requests held now, only those of one route when rota is given.
    int segurados(std::string_view rota = {});
    // Off while the server goes down: every held request goes on and none is held.
    void permitirSegurar(bool permitido);

private:
    // Whether a holding fault of the route is programmed; under trava_.
    bool seguraAinda(const std::string& rota) const;

    struct Segurado {
        std::string rota;
        bool solto{false};
    };

    std::mutex trava_;
    std::vector<Falha> falhas_;
    std::map<std::string, int> chamadas_;
    std::condition_variable solto_;
    // One entry per request waiting in segurar(), which removes its own.
    std::list<Segurado> segurados_;
    bool permitido_ = true;
};

}  // namespace DriveLocal
