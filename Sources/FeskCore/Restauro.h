#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Url.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/PastaDeRestauro.h"
#include "FeskCore/Tratamento.h"

namespace FeskCore {

// Brings the files of one stored backup back into a local folder: three downloads at a time over a
// session of its own, each put in place only after its size and checksum matched, with its
// modification time restored; a failed download is tried up to four times in all. A disk that
// refuses a write for good (full, over quota, read-only) stops the whole restore at once.
class Restauro {
public:
    static constexpr int arquivosJuntos = 3;
    static constexpr int tentativas = 4;
    static constexpr std::size_t conexoesPorHost = 8;
    // Idle time-out of a download.
    static constexpr double tempoLimite = 120;

    // Why a file was not restored: what its last attempt ran into.
    enum class Motivo {
        // The download's size or checksum differed from the stored ones.
        naoBateu,
        // The disk took no more: full, or the user's quota reached.
        discoCheio,
        // The disk takes no writes at all.
        discoSoDeLeitura,
        // The storage no longer holds the file (404, 410).
        naoEncontrado,
        // No answer came back: a refused or lost connection, an idle time-out.
        rede,
        // Anything else: another answer, another local error, a name held by a folder, a path
        // with no names left, an address that is no URL.
        outro,
    };

    struct Resultado {
        std::filesystem::path pasta;
        // Files handed to baixar, whatever became of them.
        std::int64_t arquivos = 0;
        // The stored path of every file not restored, as the service gave it, in list order.
        std::vector<std::string> falhas;
        // Why each file of falhas was not restored, in the same order.
        std::vector<Motivo> motivos;
        // Set when the disk refused a write for good: the restore stopped there, and every file
        // not restored by then is in falhas with this reason.
        std::optional<Motivo> parada;

        bool operator==(const Resultado&) const = default;
    };

    explicit Restauro(DriveAPI api);
    Restauro(const Restauro&) = delete;
    Restauro& operator=(const Restauro&) = delete;

    // The backup folder's name and its files under `prefixo`, as the service lists them. The
    // listing is kept: baixar asks it again for fresh addresses when one is refused.
    DriveAPI::ParaBaixar preparar(const std::string& backup,
                                  const std::optional<std::string>& prefixo);

    // Restores the files into `pasta`, creating it and its sub-folders as needed. A file the
    // disk refused for good cancels the other downloads and starts no more (Resultado::parada).
    // Throws Cancelado, or the first error that ends a file's restore (a folder that cannot be
    // created, a listing for fresh addresses that failed); the other downloads are then
    // cancelled.
    Resultado baixar(const std::vector<DriveAPI::ArquivoGuardado>& arquivos,
                     const std::filesystem::path& pasta, Andamento& andamento);

    // Restores one file: nothing when it was put in place after its check passed, else why it
    // was given up (a path with no names left, a name taken by a folder or something else in
    // the way, a disk that refused the write for good, four failed attempts). An address the
    // storage refuses (400, 401, 403) is replaced by a fresh one from the listing of preparar
    // before the next attempt.
    std::optional<Motivo> baixarUm(const DriveAPI::ArquivoGuardado& arquivo,
                                   const PastaDeRestauro& pasta, Andamento& andamento);

    // Whether the downloaded file at `url` has the stored size and, when the record allows the
    // check, the stored checksum. Throws what hashing throws (an unreadable file, Cancelado).
    static bool confere(const std::filesystem::path& url, const DriveAPI::ArquivoGuardado& arquivo);

    // Whether a write failed for want of room: a full disk or a quota reached.
    static bool discoCheio(const std::error_code& erro);

    // The reason when the disk refused a write for good (discoCheio, discoSoDeLeitura): every
    // other file would meet the same refusal.
    static std::optional<Motivo> recusaDoDisco(const std::error_code& erro);

    const DriveAPI api;
    Sessao sessao;

private:
    struct Listagem {
        std::string backup;
        std::optional<std::string> prefixo;
    };

    // The freshest address known for the file.
    std::string endereco(const DriveAPI::ArquivoGuardado& arquivo) const;
    // A fresh address for the file whose address `recusado` was refused: one another download
    // renewed meanwhile, else the listing asked again. Absent without a listing, or when it no
    // longer holds the file. Throws what the listing throws.
    std::optional<std::string> renovar(const std::string& id, const std::string& recusado);

    struct FalhaDaTentativa {
        Tratamento::Classe classe;
        Motivo motivo;
    };

    // One download into a temporary file beside the destination, put in place when it passed:
    // nothing then, else its failure. Throws what ends the job (Cancelado).
    std::optional<FalhaDaTentativa> tentar(const DriveAPI::ArquivoGuardado& arquivo,
                                           const Url& endereco, int pasta, const std::string& nome,
                                           Andamento& andamento);

    mutable std::mutex trava_;
    std::optional<Listagem> listagem_;
    // Addresses renewed since the listing, by file id.
    std::unordered_map<std::string, std::string> renovados_;
};

}  // namespace FeskCore
