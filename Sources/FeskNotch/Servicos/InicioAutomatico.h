#pragma once

#include <filesystem>
#include <string>

namespace FeskNotch::InicioAutomatico {

// Launch at login through the desktop's autostart folder.

// $XDG_CONFIG_HOME/autostart/fesk.notch.desktop
std::filesystem::path entrada();

// The desktop entry that starts `executavel`.
std::string conteudo(const std::filesystem::path& executavel);

// Writes the entry; false when it could not be written.
bool registrar(const std::filesystem::path& executavel);

// Removes the entry; false when one is still there.
bool desregistrar();

// An entry is in place and not hidden.
bool ativo();

}  // namespace FeskNotch::InicioAutomatico
