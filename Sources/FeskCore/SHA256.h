#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

// SHA-256 digests written as 64 lower-case hexadecimal digits.
namespace FeskCore::SHA256 {

// A SHA-256 fed piece by piece, for bytes that are hashed as they stream past.
class Contexto {
public:
    // Throws std::system_error when the library cannot set one up.
    Contexto();

    void adicionar(std::span<const std::uint8_t> bytes);

    // Ends the digest of everything added so far.
    std::string hexFinal();

private:
    struct Liberar {
        void operator()(evp_md_ctx_st* contexto) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, Liberar> contexto_;
};

// The digest of bytes in memory.
std::string texto(std::string_view bytes);

// The digest of a file, read in 4 MiB chunks. Throws std::system_error when the file cannot be
// opened or read.
std::string arquivo(const std::filesystem::path& caminho);

}  // namespace FeskCore::SHA256
