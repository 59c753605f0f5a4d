#pragma once

#include <filesystem>

#include "FeskNotch/Modelo/Ambiente.h"

namespace FeskNotch {

class Geometria;

// The fixed set of sixteen pictures of the panel, each drawn from a screenshot model of its own
// filled with sample data, written as PNG files at scale 2.
namespace Retratos {

// Makes `pasta` and writes every picture into it, announcing each on the standard error. With
// `limpos` the pictures have no margin and a transparent background. The run reads and writes
// nothing of the user's: the XDG places point at an empty temporary folder meanwhile. Every
// picture is attempted; false when the folder could not be made or any picture was not written
// (one standard-error line per failure).
bool gerar(const std::filesystem::path& pasta, Geometria& geometria, const Ambiente& ambiente,
           bool limpos);

}  // namespace Retratos

}  // namespace FeskNotch
