#pragma once

#include <cstddef>
#include <iterator>

namespace FeskCore {

// Walks a list read by position, yielding the values its operator[] makes on demand: for lists
// that keep their records in a compact form of their own.
template <class Lista, class Valor>
class IteradorPorPosicao {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Valor;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Valor;

    IteradorPorPosicao() = default;
    IteradorPorPosicao(const Lista* lista, std::size_t i) : lista_(lista), i_(i) {}

    Valor operator*() const { return (*lista_)[i_]; }
    IteradorPorPosicao& operator++() {
        ++i_;
        return *this;
    }
    IteradorPorPosicao operator++(int) {
        IteradorPorPosicao antes = *this;
        ++i_;
        return antes;
    }
    bool operator==(const IteradorPorPosicao& outro) const { return i_ == outro.i_; }

private:
    const Lista* lista_ = nullptr;
    std::size_t i_ = 0;
};

}  // namespace FeskCore
