#pragma once

#include <memory>
#include <string>

#include "Servidor.h"

namespace FeskTestes {

// Holds calls of one route at fesk-drive-local until the test lets them go, so that the test,
// not the machine's load, decides which of two requests is answered first. A held call is
// already in the service's request log. Calls aPartirDe .. aPartirDe + vezes - 1 of the route
// are held, counted as the service's fault script counts them. Destroying the hold lets it go,
// and a held call never waits more than a minute, so a failed test cannot leave the service's
// thread stuck.
class Retencao {
public:
    Retencao(DriveLocal::Servidor& servidor, std::string rota, int aPartirDe = 1, int vezes = 1);
    ~Retencao();
    Retencao(const Retencao&) = delete;
    Retencao& operator=(const Retencao&) = delete;

    // Calls that have reached the hold, held now or let go.
    int chegadas() const;
    // Lets every held call, and every later one in the window, go on.
    void soltar();

private:
    struct Estado;
    std::shared_ptr<Estado> estado_;
};

}  // namespace FeskTestes
