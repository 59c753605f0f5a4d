#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace FeskNotch {

// A set of paths, sorted by their bytes, each once, held in one buffer: a million paths take
// their own bytes and an offset each, not a string object and an allocation each.
class CaminhosOrdenados {
public:
    CaminhosOrdenados() = default;
    explicit CaminhosOrdenados(std::vector<std::string> caminhos);

    // Adds `novos` to the set.
    void juntar(std::vector<std::string> novos);
    // The set with `novos` added; this one stays as it is.
    CaminhosOrdenados com(std::vector<std::string> novos) const;

    bool contem(std::string_view caminho) const;
    std::size_t size() const { return fins_.size(); }
    bool empty() const { return fins_.empty(); }
    std::string_view operator[](std::size_t n) const {
        const std::size_t inicio = n == 0 ? 0 : fins_[n - 1];
        return std::string_view(texto_).substr(inicio, fins_[n] - inicio);
    }
    std::vector<std::string> textos() const;

private:
    std::string texto_;
    // Where each path ends in texto_.
    std::vector<std::size_t> fins_;
};

}  // namespace FeskNotch
