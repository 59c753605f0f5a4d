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
    ErroDrive(std::string mensagem, std::int64_t status, std::string detalhe = {})
        : mensagem(std::move(mensagem)), status(status), detalhe(std::move(detalhe)) {}

    const char* what() const noexcept override { return mensagem.c_str(); }

    // `mensagem`, followed by `detalhe` in parentheses when there is one: for the log.
    std::string paraORegistro() const {
        return detalhe.empty() ? mensagem : mensagem + " (" + detalhe + ")";
    }

    // The text of any error for the log: an ErroDrive's with its detail, another's what().
    static std::string paraORegistro(const std::exception& erro) {
        const auto* drive = dynamic_cast<const ErroDrive*>(&erro);
        return drive ? drive->paraORegistro() : erro.what();
    }

    std::string mensagem;
    std::int64_t status;
    // What the layer below said of the failure in its own words (the HTTP client's description
    // of a send that got no answer): kept for the log, never shown to the user.
    std::string detalhe;
};

}  // namespace FeskCore
