/*
 * Each enabled switch filters the list in place once, and the list is then moved out with the
 * counts. The RAW switch first gathers the RAW files' paths without extension, then drops the
 * JPEGs found among them, so it does not matter which of the pair comes first. With both switches
 * off, the list comes back whole and the counts empty.
 */
#include "FeskCore/Filtro.h"

#include <string_view>
#include <unordered_set>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/NomeDeArquivo.h"

namespace FeskCore {

std::pair<ListaDeArquivos, std::map<std::string, int>> Filtro::aplicarContando(
    ListaDeArquivos arquivos) const {
    std::map<std::string, int> contagens;
    // The prefix, the same for every file, changes no extension and pairs no other files.
    const auto descartar = [&](auto&& sai, std::string_view motivo) {
        const auto descartados =
            arquivos.filtrar([&](std::size_t i) { return !sai(arquivos.caminhoSemPrefixo(i)); });
        // A reason that dropped nothing gets no key.
        if (descartados > 0) contagens[std::string(motivo)] = static_cast<int>(descartados);
    };

    if (auxiliares) {
        descartar(
            [](std::string_view caminho) {
                const auto extensao = NomeDeArquivo::extensao(caminho);
                return extensao == "lrv" || extensao == "thm";
            },
            motivoPrevias);
    }
    if (jpgComRaw) {
        std::unordered_set<std::string> fotosRaw;
        for (std::size_t i = 0; i < arquivos.size(); ++i) {
            const std::string_view caminho = arquivos.caminhoSemPrefixo(i);
            // The folder stays in the key and case is folded: `A/IMG_1.JPG` pairs with a RAW file
            // `a/img_1`, not with one in folder `B`.
            if (NomeDeArquivo::raw().contains(NomeDeArquivo::extensao(caminho)))
                fotosRaw.insert(Unicode::minusculas(NomeDeArquivo::semExtensao(caminho)));
        }
        descartar(
            [&fotosRaw](std::string_view caminho) {
                const auto extensao = NomeDeArquivo::extensao(caminho);
                return (extensao == "jpg" || extensao == "jpeg") &&
                       fotosRaw.contains(Unicode::minusculas(NomeDeArquivo::semExtensao(caminho)));
            },
            motivoJpgComRaw);
    }
    return {std::move(arquivos), std::move(contagens)};
}

}  // namespace FeskCore
