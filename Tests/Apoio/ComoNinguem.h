#pragma once

#include <functional>
#include <string>

namespace FeskTestes {

// Tests run as root, which ignores permission bits. This runs `acao` in a forked child that
// has dropped to the unprivileged user "nobody" (65534) and hands back the text it returned.
// The files it touches must be reachable by others. Throws when the child did not finish.
std::string comoNinguem(const std::function<std::string()>& acao);

}  // namespace FeskTestes
