#pragma once

#include "FeskNotch/Plataforma/Rede.h"

namespace FeskNotch {

// A network path that is always there and never expensive, for a desktop without a network
// service to ask.
class RedeSempreOnline final : public Rede {
    Q_OBJECT

public:
    using Rede::Rede;
    void iniciar() override;
};

}  // namespace FeskNotch
