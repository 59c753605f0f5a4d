#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

// What a file's path tells by its name alone: the extension and the kind of file it marks.
namespace FeskCore::NomeDeArquivo {

// The text after the last "." of the last component, lower-cased; empty when there is none
// (a name that starts with its only "." or ends with "." has none).
std::string extensao(std::string_view caminho);
// The path less the "." and the extension; the path itself when it has no extension.
std::string_view semExtensao(std::string_view caminho);

// Lower-case extensions of RAW photos, sent first.
const std::unordered_set<std::string>& raw();
// Lower-case extensions of videos, sent last.
const std::unordered_set<std::string>& video();

// Upload group of a path: 0 for RAW photos, 2 for videos, 1 for the rest.
int grupo(std::string_view caminho);

}  // namespace FeskCore::NomeDeArquivo
