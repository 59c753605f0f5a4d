#pragma once

#include <QColor>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace FeskNotch {

// The accent colours the user picks from, stored by their raw value in the options.
class CorDestaque {
public:
    enum Caso { azul, roxo, rosa, vermelho, laranja, amarelo, verde, grafite };

    constexpr CorDestaque(Caso caso) : caso_(caso) {}

    // The case whose raw value is exactly `valor` (case and blanks count).
    static std::optional<CorDestaque> deValor(std::string_view valor);

    constexpr Caso caso() const { return caso_; }
    // The raw value, as stored in the options.
    std::string_view valor() const;
    // The raw value with its first letter upper-cased: "Vermelho".
    std::string nome() const;
    // Opaque sRGB.
    QColor cor() const;

    constexpr bool operator==(const CorDestaque&) const = default;

    static constexpr std::array<Caso, 8> todas{azul,    roxo,    rosa,  vermelho,
                                               laranja, amarelo, verde, grafite};

    // The accent in force for the whole process; main thread only.
    static CorDestaque atual;

private:
    Caso caso_;
};

}  // namespace FeskNotch
