#include "FeskNotch/App/RedeSempreOnline.h"

namespace FeskNotch {

void RedeSempreOnline::iniciar() {
    emit mudou(false, true);
}

}  // namespace FeskNotch
