#include "FeskCore/NomeDeArquivo.h"

#include "FeskCore/Base/Unicode.h"

namespace FeskCore::NomeDeArquivo {

namespace {

// Position of the "." that starts the extension, or npos.
std::size_t pontoDaExtensao(std::string_view caminho) {
    const auto barra = caminho.rfind('/');
    const auto inicioDoNome = barra == std::string_view::npos ? 0 : barra + 1;
    const auto ponto = caminho.rfind('.');
    if (ponto == std::string_view::npos || ponto <= inicioDoNome || ponto + 1 == caminho.size())
        return std::string_view::npos;
    return ponto;
}

}  // namespace

std::string extensao(std::string_view caminho) {
    const auto ponto = pontoDaExtensao(caminho);
    if (ponto == std::string_view::npos) return {};
    return Unicode::minusculas(caminho.substr(ponto + 1));
}

std::string_view semExtensao(std::string_view caminho) {
    const auto ponto = pontoDaExtensao(caminho);
    return ponto == std::string_view::npos ? caminho : caminho.substr(0, ponto);
}

const std::unordered_set<std::string>& raw() {
    static const std::unordered_set<std::string> extensoes{
        "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf", "orf", "rw2", "rwl", "dng",
        "pef", "srw", "3fr", "fff", "iiq", "x3f", "erf", "kdc", "dcr", "mos", "mef", "raw", "gpr",
    };
    return extensoes;
}

const std::unordered_set<std::string>& video() {
    static const std::unordered_set<std::string> extensoes{
        "mp4",  "mov", "m4v", "avi", "mts",  "m2ts", "mxf",
        "braw", "r3d", "crm", "mkv", "insv", "lrv",
    };
    return extensoes;
}

int grupo(std::string_view caminho) {
    const auto tipo = extensao(caminho);
    if (raw().contains(tipo)) return 0;
    if (video().contains(tipo)) return 2;
    return 1;
}

}  // namespace FeskCore::NomeDeArquivo
