#pragma once

#include <cstdint>
#include <filesystem>

// Unpacking of a downloaded zip archive that cannot write outside its destination.
namespace FeskNotch::Extracao {

// The unpacked bytes may reach this multiple of the archive's size, and never this ceiling: a
// real bundle expands a few times, a crafted archive a thousandfold.
inline constexpr std::int64_t multiploDoArquivo = 50;
inline constexpr std::int64_t tetoDeBytes = std::int64_t{4} << 30;

// Unpacks every entry of the zip archive under `destino` (an existing folder). Every file and
// folder it makes takes its mode from the archive without group or other write, setuid, setgid
// or sticky; an entry naming `destino` itself is passed over, so nothing but what the archive
// makes changes. False when the archive cannot be read to its end, when the unpacked bytes pass
// the bound above, or when it holds an entry that would land outside `destino`: an absolute name,
// a ".." component, a path through a link, a hard link or a special file. What was unpacked
// before stays, all of it inside `destino`.
bool extrairZip(const std::filesystem::path& arquivo, const std::filesystem::path& destino);

}  // namespace FeskNotch::Extracao
