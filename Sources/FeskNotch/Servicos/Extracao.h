#pragma once

#include <filesystem>

// Unpacking of a downloaded zip archive that cannot write outside its destination.
namespace FeskNotch::Extracao {

// Unpacks every entry of the zip archive under `destino` (an existing folder), keeping file modes.
// False when the archive cannot be read to its end or holds an entry that would land outside
// `destino`: an absolute name, a ".." component, a path through a link, a hard link or a special
// file. What was unpacked before such an entry stays, all of it inside `destino`.
bool extrairZip(const std::filesystem::path& arquivo, const std::filesystem::path& destino);

}  // namespace FeskNotch::Extracao
