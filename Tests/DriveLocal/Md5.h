#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace DriveLocal {

// Incremental MD5 over OpenSSL's EVP interface.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;

    void adicionar(const void* dados, std::size_t tamanho);
    void adicionar(std::string_view dados) { adicionar(dados.data(), dados.size()); }
    // Ends the computation; the object is not used afterwards.
    std::array<unsigned char, 16> digest();
    std::string hex() { return paraHex(digest()); }

    static std::string paraHex(const std::array<unsigned char, 16>& digest);
    static std::string de(std::string_view dados);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

}  // namespace DriveLocal
