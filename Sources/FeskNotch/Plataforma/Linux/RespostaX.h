#pragma once

#include <cstdlib>
#include <memory>

namespace FeskNotch {

// An answer of the X server, freed with the object.
template <typename T>
using RespostaX = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
RespostaX<T> respostaX(T* r) {
    return RespostaX<T>(r, &std::free);
}

}  // namespace FeskNotch
