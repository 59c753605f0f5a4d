#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Protocol text: header names, ETags, digests. Names people give go through Unicode instead.
namespace FeskCore::Texto {

// "A" to "Z" lower-cased and every other byte as it is, whatever the locale.
std::string minusculasAscii(std::string_view texto);

// Two lower-case hexadecimal digits per byte.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace FeskCore::Texto
