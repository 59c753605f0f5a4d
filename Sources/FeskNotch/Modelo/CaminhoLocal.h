#pragma once

#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>

// Local files as the model takes them from dropped addresses, compares and names them.
namespace FeskNotch::CaminhoLocal {

// The path of a file URL: its percent-encoded path decoded into bytes, never through text, so
// names that are not UTF-8 survive. Absent for any other URL.
std::optional<std::filesystem::path> deUrl(const QUrl& url);

// The file URL of a path, every byte but "/" percent-encoded: `deUrl` gives the path back.
QUrl paraUrl(const std::filesystem::path& caminho);

// Absolute, lexically normal, without a trailing "/".
std::filesystem::path padronizado(const std::filesystem::path& caminho);

// The last component as UTF-8 text (bytes that are not UTF-8 become U+FFFD); "/" for the root.
std::string ultimoNome(const std::filesystem::path& caminho);

}  // namespace FeskNotch::CaminhoLocal
