#pragma once

#include <cstddef>
#include <string>

namespace DriveLocal {

// Lower-case hex of `bytes` bytes from the system's cryptographic generator: ids and the tokens
// that make storage addresses unguessable.
std::string hexAleatorio(std::size_t bytes = 16);

}  // namespace DriveLocal
