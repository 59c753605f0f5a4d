#pragma once

#include <QFont>

namespace FeskNotch::Fontes {

// Weights as the views name them.
inline constexpr int leve = 300;
inline constexpr int normal = 400;
inline constexpr int medio = 500;
inline constexpr int seminegrito = 600;
inline constexpr int negrito = 700;
inline constexpr int pesado = 800;
inline constexpr int preto = 900;

// The system font at a size in points, which are device-independent pixels here (a point size
// would grow with the screen's dpi).
QFont sistema(double pontos, int peso = normal);

// "Urbanist" when installed, else the system font, at the same size and weight.
QFont urbanist(double pontos, int peso);

}  // namespace FeskNotch::Fontes
