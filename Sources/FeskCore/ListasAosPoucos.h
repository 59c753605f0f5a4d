#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace FeskCore {

// A list inside a JSON text whose elements are read one at a time, as they are parsed, instead of
// first becoming part of the text's document tree: its records may count in the millions.
struct ListaAosPoucos {
    // The object keys from the root to the list.
    std::vector<std::string> caminho;
    // Reads one element. Throws to refuse it, and then the text.
    std::function<void(const nlohmann::json&)> elemento;
    // The key of the list came again: as in the document tree, only the last occurrence counts.
    std::function<void()> recomecar;
};

// Parses `texto` (throwing nlohmann::json::exception when it is not JSON) and returns its document
// tree with the given lists left empty; their elements went to their readers. A refused element
// fails the text once the parse is over, unless a later occurrence of its list's key replaced
// the list, exactly as if the whole tree had been read first.
nlohmann::json lerAosPoucos(std::string_view texto, std::span<const ListaAosPoucos> listas);

// The list at `caminho`, each element read into a new record of `destino` by its de_json.
template <class Registro>
ListaAosPoucos listaDe(std::vector<std::string> caminho, std::vector<Registro>& destino) {
    return {
        .caminho = std::move(caminho),
        .elemento =
            [&destino](const nlohmann::json& json) { de_json(json, destino.emplace_back()); },
        .recomecar = [&destino] { destino.clear(); },
    };
}

}  // namespace FeskCore
