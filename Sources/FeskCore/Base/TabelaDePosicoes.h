#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace FeskCore {

// A hash table of positions in a sequence its caller keeps: a slot holds a position and part of
// its key's hash, and the caller tells whether the key at a position is the one looked for. Eight
// bytes a slot and at most half the slots taken, where a map of texts would copy every text: for
// lists of millions of files.
class TabelaDePosicoes {
public:
    explicit TabelaDePosicoes(std::size_t quantas = 0);

    // The position filed under `hash` for which `igual(posicao)` holds.
    template <class Igual>
    std::optional<std::size_t> procurar(std::size_t hash, Igual&& igual) const {
        if (vagas_.empty()) return std::nullopt;
        for (std::size_t i = inicio(hash);; i = proxima(i)) {
            const Vaga& vaga = vagas_[i];
            if (vaga.posicao == 0) return std::nullopt;
            if (vaga.hash == parte(hash) && igual(vaga.posicao - 1)) return vaga.posicao - 1;
        }
    }

    // Files `posicao` under `hash`, in place of the position for which `igual` holds when there
    // is one.
    template <class Igual>
    void guardar(std::size_t hash, std::size_t posicao, Igual&& igual) {
        if ((ocupadas_ + 1) * 2 > vagas_.size()) crescer();
        for (std::size_t i = inicio(hash);; i = proxima(i)) {
            Vaga& vaga = vagas_[i];
            if (vaga.posicao == 0) {
                vaga = {parte(hash), static_cast<std::uint32_t>(posicao + 1)};
                ++ocupadas_;
                return;
            }
            if (vaga.hash == parte(hash) && igual(vaga.posicao - 1)) {
                vaga.posicao = static_cast<std::uint32_t>(posicao + 1);
                return;
            }
        }
    }

private:
    struct Vaga {
        std::uint32_t hash = 0;
        // The position plus one; 0 for a free slot.
        std::uint32_t posicao = 0;
    };

    static std::uint32_t parte(std::size_t hash) { return static_cast<std::uint32_t>(hash); }
    std::size_t inicio(std::size_t hash) const { return parte(hash) & (vagas_.size() - 1); }
    std::size_t proxima(std::size_t i) const { return (i + 1) & (vagas_.size() - 1); }
    void crescer();

    std::vector<Vaga> vagas_;
    std::size_t ocupadas_ = 0;
};

}  // namespace FeskCore
