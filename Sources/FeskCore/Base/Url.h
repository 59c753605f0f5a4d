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
