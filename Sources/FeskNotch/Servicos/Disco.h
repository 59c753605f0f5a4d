#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace FeskNotch::Disco {

// The whole content of a regular file; absent when it is missing, not a regular file (a folder,
// a pipe) or cannot be read.
std::optional<std::string> ler(const std::filesystem::path& arquivo);

// Replaces `arquivo` so that a reader sees either the old or the new content, never a mix: the
// bytes go to a temporary file in the same folder, created with mode 0600, flushed to the disk
// and then renamed over the target. False when any step failed; the temporary file is then gone.
bool gravarAtomicamente(const std::filesystem::path& arquivo, std::string_view conteudo);

// Appends `conteudo` to `arquivo` (created with mode 0600 when missing) and flushes it to the disk.
// False when any step failed; the file is then cut back to its former length, so that a later
// append does not follow a torn one.
bool acrescentar(const std::filesystem::path& arquivo, std::string_view conteudo);

// Copies the folder `origem` with everything in it to `destino`, which must not exist yet:
// folders and files with exactly their modes (whatever the file creation mask), links as links.
// Throws std::filesystem::filesystem_error on the first failure, also for anything that is not a
// folder, file or link, leaving what was copied so far.
void copiarArvore(const std::filesystem::path& origem, const std::filesystem::path& destino);

}  // namespace FeskNotch::Disco
