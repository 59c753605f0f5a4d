#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace FeskCore {

// A failure of the service client or the transfer engine. `mensagem` is what the user sees;
// `status` is the service's HTTP status, 0 when no HTTP answer came back. A cancellation is never
// an ErroDrive (see Cancelado).
class ErroDrive : public std::exception {
public:
    ErroDrive(std::string mensagem, std::int64_t status)
        : mensagem(std::move(mensagem)), status(status) {}

    const char* what() const noexcept override { return mensagem.c_str(); }

    std::string mensagem;
    std::int64_t status;
};

}  // namespace FeskCore
