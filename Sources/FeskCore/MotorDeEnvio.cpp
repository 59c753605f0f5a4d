#include "FeskCore/MotorDeEnvio.h"

namespace FeskCore {

MotorDeEnvio::MotorDeEnvio(DriveAPI api)
    : api(std::move(api)),
      sessao(Sessao::Configuracao{.conexoesPorHost = conexoesPorHost}),
      conferidor(this->api) {}

}  // namespace FeskCore
