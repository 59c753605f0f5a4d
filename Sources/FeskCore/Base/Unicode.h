#pragma once

#include <string>
#include <string_view>

namespace FeskCore::Unicode {

// Unicode normalisation form C of UTF-8 text. Byte sequences that are not UTF-8 (Linux file
// names may hold any bytes) pass through unchanged.
std::string nfc(std::string texto);

// Full Unicode lower-casing, independent of the locale.
std::string minusculas(std::string_view texto);

}  // namespace FeskCore::Unicode
