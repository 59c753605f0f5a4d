#pragma once

#include <optional>
#include <string>

namespace FeskNotch::ArquivoDaChave {

// The access key lives in $XDG_DATA_HOME/fesk.notch/chave, readable by the user alone: the
// folder has mode 0700 and the file 0600. It holds the key's bytes and nothing else.

// Writes the key atomically, creating the folder and tightening its mode even when it already
// existed. Failures are ignored: the previous file (or none) stays.
void salvar(const std::string& chave);

// Deletes the key file; a missing file is fine.
void apagar();

// The file's raw content; absent when it is missing or not a readable regular file.
std::optional<std::string> ler();

}  // namespace FeskNotch::ArquivoDaChave
