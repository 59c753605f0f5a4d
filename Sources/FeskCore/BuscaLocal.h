#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FeskCore/DriveAPI.h"

// Search of the backups in the cached index, at once and without the network.
namespace FeskCore::BuscaLocal {

// An index made ready for a search at every keystroke: every name and every sub-folder's last
// component folded once, into one buffer each, and each sub-folder tied to the backup it would
// point into. Immutable once built, so threads may share it; building it takes a while for a
// large index and belongs off the main thread.
class IndicePreparado {
public:
    explicit IndicePreparado(std::shared_ptr<const DriveAPI::Indice> indice);

    const DriveAPI::Indice& indice() const { return *indice_; }

    // Backups whose name matches `busca` (case and accents ignored), at most 30, and, unless a
    // destination is being chosen (`paraSalvar`), sub-folders whose last component matches, at
    // most 20, after them. Index order throughout.
    std::vector<DriveAPI::Backup> resultados(const std::string& busca, bool paraSalvar) const;

    // Bytes this structure holds beside the index itself.
    std::size_t bytes() const;

private:
    // Folded texts back to back, each followed by a NUL; text i spans inicios[i] up to
    // inicios[i + 1] - 1.
    struct Textos {
        std::string bytes;
        std::vector<std::size_t> inicios{0};

        void juntar(std::string_view texto);
        std::size_t quantos() const { return inicios.size() - 1; }
        // Calls aceitar(i), in ascending order, for each text i that contains `termo` until it
        // returns false.
        template <class Aceitar>
        void procurar(std::string_view termo, Aceitar aceitar) const;
    };

    static constexpr std::uint32_t nenhum = UINT32_MAX;

    std::shared_ptr<const DriveAPI::Indice> indice_;
    Textos nomes_;
    Textos componentes_;
    // Offered as a result when no destination is being chosen: not uploading, with files.
    std::vector<bool> candidato_;
    // Per sub-folder: the first candidate whose id is its backup's, or nenhum.
    std::vector<std::uint32_t> donoDaSubpasta_;
    // A candidate and the next candidate with the same id, by the first; only ids held by more
    // than one candidate appear.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mesmoIdAdiante_;
};

// The same search over an index prepared for this call alone.
std::vector<DriveAPI::Backup> resultados(const DriveAPI::Indice& indice, const std::string& busca,
                                         bool paraSalvar);

}  // namespace FeskCore::BuscaLocal
