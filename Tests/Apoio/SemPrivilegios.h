#pragma once

#include <functional>
#include <string>

namespace FeskTestes {

// Tests run as root, which reads everything whatever the permission bits say. This runs
// `tarefa` in a forked child that first becomes the unprivileged user 65534 ("nobody") and
// returns the text it produced. The files it touches must be reachable by others. When the
// tests do not run as root the child simply keeps the current user.
std::string semPrivilegios(const std::function<std::string()>& tarefa);

}  // namespace FeskTestes
