#pragma once

#include <functional>

namespace FeskNotch {

// The process-wide shortcut Super+Shift+Space, grabbed on every root window of the X display.
namespace Atalho {

// Stores `acao` (replacing the previous one) and grabs the key again; each press runs the action
// once on the main event loop, however long the key is held. A grab the server refuses (another
// client holds the same keys) leaves the shortcut without effect and is not reported.
void registrar(std::function<void()> acao);

}  // namespace Atalho

}  // namespace FeskNotch
