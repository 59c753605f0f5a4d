#pragma once

#include <string>

#include "Servidor.h"

namespace FeskTestes {

// Holds calls of one route at fesk-drive-local until the test lets them go, so that the test,
// not the machine's load, decides which of two requests is answered first: a "segurar" fault on
// calls aPartirDe .. aPartirDe + vezes - 1 of the route (vezes 0: every later one), counted as
// the service's fault script counts them. A held call is already in the service's request log.
// Destroying the hold drops the route's holds for good, so a test that stops midway leaves no
// call held, now or later, while it tears down what waits for that call.
class Retencao {
public:
    Retencao(DriveLocal::Servidor& servidor, std::string rota, int aPartirDe = 1, int vezes = 1);
    ~Retencao();
    Retencao(const Retencao&) = delete;
    Retencao& operator=(const Retencao&) = delete;

    // Calls of the route held now.
    int segurados() const;
    // Lets the route's held calls go on; later calls in the window are held again.
    void soltar();

private:
    DriveLocal::Servidor& servidor_;
    std::string rota_;
};

}  // namespace FeskTestes
