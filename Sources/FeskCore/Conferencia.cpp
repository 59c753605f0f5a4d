#include "FeskCore/Conferencia.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <unordered_map>

#include "FeskCore/Base/GrupoDeTarefas.h"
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
    const std::size_t n = arquivos.size();
    // Each child writes only its own slot, read once the group has reaped that child.
    std::vector<char> bom(n, 0);
    GrupoDeTarefas grupo;
    const auto adiciona = [&](std::size_t i) {
        grupo.iniciar(i, [&, i] {
            Tarefa::baixarPrioridade();
            Tarefa::verificar();
            bom[i] = confere(arquivos[i], indice);
        });
    };
    std::size_t proximo = std::min(static_cast<std::size_t>(std::max(juntos, 1)), n);
    for (std::size_t i = 0; i < proximo; ++i)
        adiciona(i);

    std::vector<ArquivoLocal> ruins;
    std::int64_t prontos = 0, bytes = 0;
    while (auto fim = grupo.proximo()) {
        if (fim->erro) {
            grupo.cancelarEEsperar();
            std::rethrow_exception(fim->erro);
        }
        const ArquivoLocal& arquivo = arquivos[fim->indice];
        if (!bom[fim->indice]) ruins.push_back(arquivo);
        ++prontos;
        bytes += arquivo.tamanho;
        if (progresso) progresso(prontos, bytes);
        if (proximo < n) adiciona(proximo++);
    }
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
