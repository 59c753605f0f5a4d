#pragma once

#include <string>
#include <string_view>

namespace FeskCore::Unicode {

// Whether the bytes are well-formed UTF-8 (no stray byte, overlong form or surrogate): the only
// text JSON carries.
bool eUtf8(std::string_view texto);

// Unicode normalisation form C of UTF-8 text. Byte sequences that are not UTF-8 (Linux file
// names may hold any bytes) pass through unchanged.
std::string nfc(std::string texto);

// Full Unicode lower-casing, independent of the locale.
std::string minusculas(std::string_view texto);

// A name as it goes inside a sentence of ours: when it holds anything with a direction of its
// own (right-to-left letters, Arabic digits, bidirectional controls) it is put between U+2068
// and U+2069, with its stray U+2069 left out and its open isolates closed, so that neither its
// direction nor its controls reach the words around it. Any other name comes back as it is.
std::string isolado(std::string_view nome);

// The text safe to print on a terminal: every byte of a control character (C0, DEL, C1) and every
// byte that is not part of UTF-8 written as "\xNN", so that escape sequences in it show as text.
std::string paraOTerminal(std::string_view texto);

}  // namespace FeskCore::Unicode
