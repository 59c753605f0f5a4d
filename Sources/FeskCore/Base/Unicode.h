#pragma once

#include <string>
#include <string_view>

namespace FeskCore::Unicode {

// Unicode normalisation form C of UTF-8 text. Byte sequences that are not UTF-8 (Linux file
// names may hold any bytes) pass through unchanged.
std::string nfc(std::string texto);

// Full Unicode lower-casing, independent of the locale.
std::string minusculas(std::string_view texto);

// The text safe to print on a terminal: every byte of a control character (C0, DEL, C1) and every
// byte that is not part of UTF-8 written as "\xNN", so that escape sequences in it show as text.
std::string paraOTerminal(std::string_view texto);

}  // namespace FeskCore::Unicode
