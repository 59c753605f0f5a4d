#include "FeskCore/Relogio.h"

#include "FeskCore/Base/Tempo.h"

namespace FeskCore {

bool Relogio::passou(double segundos) {
    const double agora = Tempo::agora();
    std::lock_guard lock(trava_);
    if (agora - ultimo_ < segundos) return false;
    ultimo_ = agora;
    return true;
}

}  // namespace FeskCore
