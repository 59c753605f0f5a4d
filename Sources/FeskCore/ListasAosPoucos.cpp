#include "FeskCore/ListasAosPoucos.h"

#include <exception>
#include <optional>

namespace FeskCore {
namespace {

using Json = nlohmann::json;
using Evento = Json::parse_event_t;

// Follows the parse: where each open container hangs from the root, which list is open, and the
// first refusal of each list's current occurrence.
class Leitura {
public:
    explicit Leitura(std::span<const ListaAosPoucos> listas)
        : listas_(listas), recusas_(listas.size()) {}

    // The parser's callback: false drops the value from the tree.
    bool operator()(int profundidade, Evento evento, Json& valor) {
        switch (evento) {
            case Evento::key:
                chave_ = valor.get_ref<const std::string&>();
                recomecarSeFor();
                return true;
            case Evento::object_start:
            case Evento::array_start:
                abrir(profundidade, evento == Evento::array_start);
                return true;
            case Evento::value:
                return !elemento(profundidade, valor);
            case Evento::object_end:
            case Evento::array_end: {
                const bool tomado = elemento(profundidade, valor);
                fechar(profundidade);
                return !tomado;
            }
        }
        return true;
    }

    // Throws the first refusal of a list's last occurrence.
    void concluir() const {
        for (const auto& recusa : recusas_) {
            if (recusa) std::rethrow_exception(recusa);
        }
    }

private:
    // A container opens at `profundidade`: below the root it hangs from the key just read when
    // its parent is an object, else it is an element of an array.
    void abrir(int profundidade, bool lista) {
        if (profundidade > 0) {
            caminho_.push_back(objetos_.back() ? std::optional(chave_) : std::nullopt);
        }
        objetos_.push_back(!lista);
        if (!lista || aberta_ || profundidade == 0) return;
        for (std::size_t i = 0; i < listas_.size(); ++i) {
            const auto& chaves = listas_[i].caminho;
            if (chaves.size() != caminho_.size() || !prefixoDe(chaves)) continue;
            aberta_ = i;
            profundidadeAberta_ = profundidade;
            return;
        }
    }

    // The key just read names a list again: whatever its earlier occurrence held or refused is
    // replaced, whatever the new value is.
    void recomecarSeFor() {
        if (aberta_) return;
        for (std::size_t i = 0; i < listas_.size(); ++i) {
            const auto& chaves = listas_[i].caminho;
            if (chaves.size() != caminho_.size() + 1 || chaves.back() != chave_ ||
                !prefixoDe(chaves)) {
                continue;
            }
            recusas_[i] = nullptr;
            listas_[i].recomecar();
        }
    }

    void fechar(int profundidade) {
        if (profundidade > 0) caminho_.pop_back();
        objetos_.pop_back();
        if (aberta_ && profundidade == profundidadeAberta_) aberta_.reset();
    }

    // Whether the open containers hang from the root by the first keys of `chaves`.
    bool prefixoDe(const std::vector<std::string>& chaves) const {
        for (std::size_t i = 0; i < caminho_.size(); ++i) {
            if (!caminho_[i] || *caminho_[i] != chaves[i]) return false;
        }
        return true;
    }

    // Hands a complete element of the open list to its reader; true when it was one.
    bool elemento(int profundidade, const Json& valor) {
        if (!aberta_ || profundidade != profundidadeAberta_ + 1) return false;
        auto& recusa = recusas_[*aberta_];
        if (recusa) return true;
        try {
            listas_[*aberta_].elemento(valor);
        } catch (...) {
            recusa = std::current_exception();
        }
        return true;
    }

    const std::span<const ListaAosPoucos> listas_;
    std::vector<std::exception_ptr> recusas_;
    std::string chave_;
    // For each open container below the root: its key, or none for an array's element.
    std::vector<std::optional<std::string>> caminho_;
    // For each open container from the root on: whether it is an object.
    std::vector<bool> objetos_;
    std::optional<std::size_t> aberta_;
    int profundidadeAberta_ = 0;
};

}  // namespace

Json lerAosPoucos(std::string_view texto, std::span<const ListaAosPoucos> listas) {
    Leitura leitura(listas);
    Json arvore = Json::parse(texto, std::ref(leitura));
    leitura.concluir();
    return arvore;
}

}  // namespace FeskCore
