#include "FeskCore/Filtro.h"

#include <string_view>
#include <unordered_set>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/NomeDeArquivo.h"

namespace FeskCore {

std::pair<std::vector<ArquivoLocal>, std::map<std::string, int>> Filtro::aplicarContando(
    std::vector<ArquivoLocal> arquivos) const {
    std::map<std::string, int> contagens;
    const auto descartar = [&](auto&& sai, std::string_view motivo) {
        const auto descartados = std::erase_if(arquivos, sai);
        if (descartados > 0) contagens[std::string(motivo)] = static_cast<int>(descartados);
    };

    if (auxiliares) {
        descartar(
            [](const ArquivoLocal& arquivo) {
                const auto extensao = NomeDeArquivo::extensao(arquivo.caminho);
                return extensao == "lrv" || extensao == "thm";
            },
            motivoPrevias);
    }
    if (jpgComRaw) {
        std::unordered_set<std::string> fotosRaw;
        for (const auto& arquivo : arquivos)
            if (NomeDeArquivo::raw().contains(NomeDeArquivo::extensao(arquivo.caminho)))
                fotosRaw.insert(Unicode::minusculas(NomeDeArquivo::semExtensao(arquivo.caminho)));
        descartar(
            [&fotosRaw](const ArquivoLocal& arquivo) {
                const auto extensao = NomeDeArquivo::extensao(arquivo.caminho);
                return (extensao == "jpg" || extensao == "jpeg") &&
                       fotosRaw.contains(
                           Unicode::minusculas(NomeDeArquivo::semExtensao(arquivo.caminho)));
            },
            motivoJpgComRaw);
    }
    return {std::move(arquivos), std::move(contagens)};
}

}  // namespace FeskCore
