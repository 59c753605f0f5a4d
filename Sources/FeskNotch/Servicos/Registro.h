#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace FeskNotch::Registro {

// Logs stay small: above this size the current log becomes the one older log.
inline constexpr std::uintmax_t limiteParaGirar = 262144;

// Queues one line "yyyy-MM-dd HH:mm:ss [version] text\n" (local time, stamped now; every line
// break of the text written as a blank) and returns at once. Lines are written one at a time, in
// the order of the calls, by the log's own thread. Never throws; a line that cannot be written is
// lost.
void anotar(std::string_view texto);

// The current log: $XDG_STATE_HOME/fesk.notch/fesk.notch.log.
std::filesystem::path arquivo();

// Returns once every line queued so far is written. The log's thread also drains its queue at
// the normal end of the process; this is for ends that skip it and for readers of the file.
void esperar();

}  // namespace FeskNotch::Registro
