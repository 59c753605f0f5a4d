#include "FeskCore/Base/TabelaDePosicoes.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace FeskCore {

TabelaDePosicoes::TabelaDePosicoes(std::size_t quantas) {
    if (quantas > 0) vagas_.resize(std::bit_ceil(quantas * 2));
}

void TabelaDePosicoes::crescer() {
    std::vector<Vaga> antigas =
        std::exchange(vagas_, std::vector<Vaga>(std::max<std::size_t>(16, vagas_.size() * 2)));
    for (const Vaga& vaga : antigas) {
        if (vaga.posicao == 0) continue;
        std::size_t i = inicio(vaga.hash);
        while (vagas_[i].posicao != 0)
            i = proxima(i);
        vagas_[i] = vaga;
    }
}

}  // namespace FeskCore
