#pragma once

#include <cstdint>
#include <functional>

#include "FeskCore/GuardadosDaLista.h"
#include "FeskCore/Inventario.h"
#include "FeskCore/ListaDeArquivos.h"

// Compares local files with what the service holds. Inventory paths and local paths are matched
// in Unicode form C, so a path stored decomposed matches one scanned composed and the reverse.
// Where an inventory lists a path twice, the first "ready" entry wins; without one, the last.
namespace FeskCore::Conferencia {

// The files the inventory does not hold complete ("ready", same size, a checksum), in input order.
ListaDeArquivos faltando(const ListaDeArquivos& arquivos, const Inventario& inventario);
// The sum of their sizes, without listing them; `guardados` learnt the inventory over `arquivos`.
std::int64_t bytesFaltando(const ListaDeArquivos& arquivos, const GuardadosDaLista& guardados);

// Files finished so far and the sum of their sizes.
using Progresso = std::function<void(std::int64_t arquivos, std::int64_t bytes)>;

// Reads the files again, `juntos` (at least 1) at a time as a sliding window on low-priority
// threads, and returns those whose MD5 in the service's form does not match the inventory's
// checksum, in the order their reads ended. A file that cannot be read is bad, not an error.
// `progresso` runs on the calling thread once per finished file. Throws Cancelado when a read
// would start after the task was cancelled; reads cut short by the cancellation count as bad.
ListaDeArquivos reler(const ListaDeArquivos& arquivos, const Inventario& inventario, int juntos,
                      const Progresso& progresso = {});
// The same with the inventory already learnt over `arquivos`, its checksums kept.
ListaDeArquivos reler(const ListaDeArquivos& arquivos, const GuardadosDaLista& guardados,
                      int juntos, const Progresso& progresso = {});

// The files of `agora` that `antes` lacks (paths compared exactly) or that differ in size or
// modification time, in the order of `agora`.
ListaDeArquivos mudaram(const ListaDeArquivos& antes, const ListaDeArquivos& agora);

}  // namespace FeskCore::Conferencia
