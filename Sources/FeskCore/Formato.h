#pragma once

#include <cstdint>
#include <string>

namespace FeskCore::Formato {

// Numbers as the user reads them, in Brazilian Portuguese. Sizes count in powers of 1024 under
// the labels KB, MB, GB and TB, with a decimal comma. Nothing here throws.

// Thousands grouped with "." ("1.234.567").
std::string numero(std::int64_t valor);

// "0 KB", "1,5 MB", "150 GB", "1,5 TB".
std::string tamanho(std::int64_t bytes);

// "1,5 de 3 GB" when both share a unit, else "512 MB de 3 GB".
std::string parteDe(std::int64_t feito, std::int64_t total);

// "1,5 MB/s", "26 MB/s".
std::string velocidade(double bytesPorSegundo);

// "1 s", "2 min", "1 h", "1 h 30 min"; never less than one second.
std::string duracao(double segundos);

}  // namespace FeskCore::Formato
