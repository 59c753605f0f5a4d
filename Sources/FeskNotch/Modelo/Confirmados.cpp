#include "FeskNotch/Modelo/Confirmados.h"

#include <utility>

namespace FeskNotch {

void Confirmados::anotar(const QUuid& id, std::string caminho) {
    std::lock_guard trava(trava_);
    caminhos_[id].push_back(std::move(caminho));
}

bool Confirmados::vazio() const {
    std::lock_guard trava(trava_);
    return caminhos_.empty();
}

std::map<QUuid, std::vector<std::string>> Confirmados::tirar() {
    std::lock_guard trava(trava_);
    return std::exchange(caminhos_, {});
}

}  // namespace FeskNotch
