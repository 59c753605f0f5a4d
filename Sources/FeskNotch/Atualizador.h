#pragma once

#include <string>

namespace FeskNotch::Atualizador {

// The running application's version, from its bundle's metadata; "0" when there is none.
// Read once: the bundle on disk only changes by a swap after the process has ended.
const std::string& atual();

}  // namespace FeskNotch::Atualizador
