#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace FeskCore::MD5 {

// The service's two checksum texts: the plain form (32 lower-case hex digits of the digest) and
// the multi-part form (the plain form of the parts' concatenated raw digests, "-", part count).
// File operations throw std::filesystem::filesystem_error (carrying the path) when the file
// cannot be opened, positioned or read, and Cancelado where they check the current task.

using Digest = std::array<std::uint8_t, 16>;

// An MD5 fed piece by piece, for bytes that are hashed as they stream past.
class Contexto {
public:
    Contexto();
    Contexto(Contexto&&) noexcept = default;
    Contexto& operator=(Contexto&&) noexcept = default;

    void adicionar(std::span<const std::uint8_t> bytes);

    // Both end the digest of everything added so far and start the context afresh.
    Digest finalizar();
    std::string hexFinal();

private:
    struct Liberar {
        void operator()(evp_md_ctx_st* contexto) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, Liberar> contexto_;
};

std::string hex(std::span<const std::uint8_t> bytes);

// The plain form of the whole file, read `pedaco` bytes at a time.
std::string arquivo(const std::filesystem::path& caminho, std::int64_t pedaco);

// The plain form of up to `tamanho` bytes starting at `inicio` (fewer when the file ends first).
std::string trecho(const std::filesystem::path& caminho, std::int64_t inicio, std::int64_t tamanho);

// The multi-part form of the file cut into parts of `tamanhoParte` bytes.
std::string arquivoEmPartes(const std::filesystem::path& caminho, std::int64_t tamanhoParte);

// The multi-part form from the plain forms of the parts, in part order (either letter case).
std::string dasPartes(const std::vector<std::string>& partes);

// Whether the file gives `guardado`, a checksum the service stored, in either form and letter case.
// Absent when that cannot be told: an empty checksum, or the multi-part form without a part size
// of at least 1 to cut the file with.
std::optional<bool> confere(const std::filesystem::path& caminho, std::string_view guardado,
                            std::optional<std::int64_t> tamanhoParte);

// The bytes a hex text spells: pairs that are not two hex digits and a trailing odd digit are
// skipped.
std::vector<std::uint8_t> bytes(std::string_view hex);

}  // namespace FeskCore::MD5
