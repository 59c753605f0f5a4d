#pragma once

#include <cstdint>

namespace FeskCore {

// What one failed request or transfer attempt leads to: the single rule the service client, the
// upload engine and the restore follow.
namespace Tratamento {

enum class Tipo {
    // A request to the service's operation endpoint.
    operacao,
    // A PUT to or a GET from a storage address the service handed out; an answer that came
    // back but was not accepted (a 2xx whose ETag or checksum did not match) counts here too.
    endereco,
    // The local file changed length under an upload.
    arquivoMudou,
    // A local read or write failed (a slice, a temporary file, a hash).
    local,
    // The disk refused a write for good: full, over quota, read-only.
    discoRecusou,
    // The restore's destination name is held by a folder or something else in the way.
    lugarOcupado,
    cancelado,
};

enum class Classe {
    // Try again with the same address, after the caller's wait.
    repetir,
    // Ask the service for a fresh address, then try again.
    renovarEndereco,
    // Give the file up now; the rest of the job goes on.
    desistirDoArquivo,
    // End the job: the error goes up to the caller.
    encerrar,
};

// `status` is the HTTP status, 0 when no HTTP answer came back.
Classe classificar(std::int64_t status, Tipo tipo);

}  // namespace Tratamento
}  // namespace FeskCore
