#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace FeskCore {

// An absolute network address, kept in the normalised form that the URL parser gives it.
class Url {
public:
    // nullopt when the text is not an absolute address with a scheme and a host.
    static std::optional<Url> ler(std::string_view texto);

    const std::string& texto() const { return texto_; }
    // Scheme, host and port (the scheme's default when none is given): "http://host:80".
    std::string origem() const;
    std::string caminho() const;

    // The host names this machine: an IPv4 literal in 127.0.0.0/8 as the parser normalises it
    // (nothing after the four numbers), the IPv6 literal ::1, or "localhost" in any case with an
    // optional final ".". Names that merely begin like one ("127.x.example") are elsewhere.
    bool nestaMaquina() const;
    // The address carries user information ("user@", "user:password@", even an empty one), which
    // the HTTP client would send as a credential.
    bool temUsuario() const;
    // Whether the access key may be sent here: "https", or "http" to this machine, and no user
    // information (which would be stored with the address and sent as a credential of its own).
    bool aceitaChave() const;

    // Appends "/"-separated path components, each percent-encoded; the address's own path stays in
    // front, joined by exactly one "/". Query and fragment are kept.
    Url anexando(std::string_view componentes) const;

    // The address that `relativo` (absolute or relative) names when read against this one.
    std::optional<Url> resolvendo(std::string_view relativo) const;

    bool operator==(const Url&) const = default;

private:
    explicit Url(std::string texto) : texto_(std::move(texto)) {}

    std::string texto_;
};

}  // namespace FeskCore
