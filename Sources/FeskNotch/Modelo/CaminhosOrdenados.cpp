#include "FeskNotch/Modelo/CaminhosOrdenados.h"

#include <algorithm>
#include <utility>

namespace FeskNotch {

CaminhosOrdenados::CaminhosOrdenados(std::vector<std::string> caminhos) {
    juntar(std::move(caminhos));
}

void CaminhosOrdenados::juntar(std::vector<std::string> novos) {
    if (novos.empty()) return;
    *this = com(std::move(novos));
}

CaminhosOrdenados CaminhosOrdenados::com(std::vector<std::string> novos) const {
    std::sort(novos.begin(), novos.end());
    novos.erase(std::unique(novos.begin(), novos.end()), novos.end());
    CaminhosOrdenados todos;
    std::size_t bytes = texto_.size();
    for (const auto& novo : novos)
        bytes += novo.size();
    todos.texto_.reserve(bytes);
    todos.fins_.reserve(fins_.size() + novos.size());
    const auto acrescentar = [&](std::string_view caminho) {
        todos.texto_ += caminho;
        todos.fins_.push_back(todos.texto_.size());
    };
    // A merge of two sorted runs; a path in both goes once.
    std::size_t n = 0;
    auto novo = novos.begin();
    while (n < size() || novo != novos.end()) {
        if (novo == novos.end() || (n < size() && (*this)[n] < *novo)) {
            acrescentar((*this)[n++]);
        } else {
            if (n < size() && (*this)[n] == *novo) ++n;
            acrescentar(*novo++);
        }
    }
    todos.texto_.shrink_to_fit();
    todos.fins_.shrink_to_fit();
    return todos;
}

bool CaminhosOrdenados::contem(std::string_view caminho) const {
    std::size_t baixo = 0;
    std::size_t alto = size();
    while (baixo < alto) {
        const std::size_t meio = baixo + (alto - baixo) / 2;
        const auto aqui = (*this)[meio];
        if (aqui == caminho) return true;
        if (aqui < caminho) {
            baixo = meio + 1;
        } else {
            alto = meio;
        }
    }
    return false;
}

std::vector<std::string> CaminhosOrdenados::textos() const {
    std::vector<std::string> todos;
    todos.reserve(size());
    for (std::size_t n = 0; n < size(); ++n)
        todos.emplace_back((*this)[n]);
    return todos;
}

}  // namespace FeskNotch
