#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace DriveLocal {

// Incremental MD5 over OpenSSL's EVP interface.
class Md5 {
public:
    Md5();
    ~Md5();

    void adicionar(const void* dados, std::size_t tamanho);
    // Ends the computation; the object is not used afterwards.
    std::array<unsigned char, 16> digest();
    std::string hex() { return paraHex(digest()); }

    static std::string paraHex(const std::array<unsigned char, 16>& digest);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

}  // namespace DriveLocal
