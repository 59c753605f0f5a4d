#include "FeskCore/Conferencia.h"

#include <string>
#include <unordered_map>

#include "FeskCore/Base/EmParalelo.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/MD5.h"

namespace FeskCore::Conferencia {

namespace {

using Indice = std::unordered_map<std::string, const DriveAPI::Guardado*>;

bool pronto(const DriveAPI::Guardado& guardado) {
    return guardado.status == "ready";
}

Indice indexar(const std::vector<DriveAPI::Guardado>& inventario) {
    Indice indice;
    indice.reserve(inventario.size());
    for (const auto& guardado : inventario) {
        const auto [lugar, novo] = indice.try_emplace(Unicode::nfc(guardado.path), &guardado);
        if (!novo && !pronto(*lugar->second)) lugar->second = &guardado;
    }
    return indice;
}

const DriveAPI::Guardado* procurar(const Indice& indice, const ArquivoLocal& arquivo) {
    const auto achado = indice.find(Unicode::nfc(arquivo.caminho));
    return achado == indice.end() ? nullptr : achado->second;
}

// True when the file's content gives the stored checksum. Never throws: whatever keeps the file
// from being hashed (gone, unreadable, the read cancelled) makes it bad.
bool confere(const ArquivoLocal& arquivo, const Indice& indice) {
    const DriveAPI::Guardado* guardado = procurar(indice, arquivo);
    if (!guardado) return false;
    try {
        return MD5::confere(arquivo.url, guardado->checksum.value_or(""), guardado->partSize)
            .value_or(false);
    } catch (...) {
        return false;
    }
}

}  // namespace

std::vector<ArquivoLocal> faltando(const std::vector<ArquivoLocal>& arquivos,
                                   const std::vector<DriveAPI::Guardado>& inventario) {
    const Indice indice = indexar(inventario);
    std::vector<ArquivoLocal> saida;
    for (const auto& arquivo : arquivos) {
        const DriveAPI::Guardado* guardado = procurar(indice, arquivo);
        const bool guardadoInteiro = guardado && pronto(*guardado) &&
                                     guardado->size == arquivo.tamanho && guardado->checksum &&
                                     !guardado->checksum->empty();
        if (!guardadoInteiro) saida.push_back(arquivo);
    }
    return saida;
}

std::vector<ArquivoLocal> reler(const std::vector<ArquivoLocal>& arquivos,
                                const std::vector<DriveAPI::Guardado>& inventario, int juntos,
                                const Progresso& progresso) {
    const Indice indice = indexar(inventario);
    std::vector<ArquivoLocal> ruins;
    std::int64_t prontos = 0, bytes = 0;
    emParalelo(
        arquivos, juntos,
        [&](const ArquivoLocal& arquivo) {
            Tarefa::baixarPrioridade();
            return confere(arquivo, indice);
        },
        [](const ArquivoLocal&) { Tarefa::verificar(); },
        [&](const ArquivoLocal& arquivo, bool bom) {
            if (!bom) ruins.push_back(arquivo);
            ++prontos;
            bytes += arquivo.tamanho;
            if (progresso) progresso(prontos, bytes);
        });
    return ruins;
}

std::vector<ArquivoLocal> mudaram(const std::vector<ArquivoLocal>& antes,
                                  const std::vector<ArquivoLocal>& agora) {
    std::unordered_map<std::string, const ArquivoLocal*> porCaminho;
    porCaminho.reserve(antes.size());
    for (const auto& arquivo : antes)
        porCaminho.try_emplace(arquivo.caminho, &arquivo);
    std::vector<ArquivoLocal> saida;
    for (const auto& arquivo : agora) {
        const auto achado = porCaminho.find(arquivo.caminho);
        // Optional comparison: both absent are equal, one absent differs, NaN equals nothing.
        const bool igual = achado != porCaminho.end() &&
                           achado->second->tamanho == arquivo.tamanho &&
                           achado->second->modificado == arquivo.modificado;
        if (!igual) saida.push_back(arquivo);
    }
    return saida;
}

}  // namespace FeskCore::Conferencia
