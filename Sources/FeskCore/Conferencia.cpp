/*
 * Picks out the files of a list that an inventory lacks, whose bytes on disk no longer give its
 * checksum, or that changed since an earlier list. Inventory lookups go through GuardadosDaLista,
 * which is asked by position, so it must have been built over the same list that is passed with
 * it. The functions returning a list collect positions first and cut them out with parte() at the
 * end.
 */
#include "FeskCore/Conferencia.h"

#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FeskCore/Base/EmParalelo.h"
#include "FeskCore/Base/TabelaDePosicoes.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/GuardadosDaLista.h"
#include "FeskCore/MD5.h"

namespace FeskCore::Conferencia {

namespace {

std::size_t hashDe(std::string_view texto) {
    return std::hash<std::string_view>{}(texto);
}

// True when the file's content gives the stored checksum. Never throws: whatever keeps the file
// from being hashed (gone, unreadable, the read cancelled) makes it bad.
bool confere(const ListaDeArquivos& arquivos, std::size_t i, const GuardadosDaLista& guardados) {
    // A file without an inventory entry has nothing to be compared with, so it is bad without
    // being read.
    if (!guardados.achado(i)) return false;
    try {
        return MD5::confere(arquivos.url(i), guardados.checksum(i).value_or(""),
                            guardados.partSize(i))
            .value_or(false);
    } catch (...) {
        return false;
    }
}

}  // namespace

ListaDeArquivos faltando(const ListaDeArquivos& arquivos, const Inventario& inventario) {
    return arquivos.parte(GuardadosDaLista(arquivos, inventario).faltando());
}

std::int64_t bytesFaltando(const ListaDeArquivos& arquivos, const GuardadosDaLista& guardados) {
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        // A file not held whole counts with its full local size: of 10, 20 and 30 bytes with only
        // the second held, the sum is 40.
        if (!guardados.inteiro(i)) bytes += arquivos.tamanho(i);
    }
    return bytes;
}

ListaDeArquivos reler(const ListaDeArquivos& arquivos, const GuardadosDaLista& guardados,
                      int juntos, const Progresso& progresso) {
    std::vector<std::size_t> posicoes(arquivos.size());
    std::iota(posicoes.begin(), posicoes.end(), 0);
    std::vector<std::size_t> ruins;
    std::int64_t prontos = 0, bytes = 0;
    emParalelo(
        posicoes, juntos,
        [&](std::size_t i) {
            Tarefa::baixarPrioridade();
            return confere(arquivos, i, guardados);
        },
        [](std::size_t) { Tarefa::verificar(); },
        [&](std::size_t i, bool bom) {
            // This callback runs on the calling thread, so the list and both counters need no
            // lock.
            if (!bom) ruins.push_back(i);
            ++prontos;
            bytes += arquivos.tamanho(i);
            if (progresso) progresso(prontos, bytes);
        });
    return arquivos.parte(ruins);
}

ListaDeArquivos reler(const ListaDeArquivos& arquivos, const Inventario& inventario, int juntos,
                      const Progresso& progresso) {
    // The true keeps the checksums, which confere needs.
    return reler(arquivos, GuardadosDaLista(arquivos, inventario, true), juntos, progresso);
}

ListaDeArquivos mudaram(const ListaDeArquivos& antes, const ListaDeArquivos& agora) {
    // Holds positions in `antes` by path hash; the equality test compares the paths themselves, so
    // two paths with one hash stay apart.
    TabelaDePosicoes porCaminho(antes.size());
    for (std::size_t i = 0; i < antes.size(); ++i) {
        const std::string caminho = antes.caminho(i);
        const std::size_t hash = hashDe(caminho);
        const auto igual = [&](std::size_t j) { return antes.caminho(j) == caminho; };
        // A path listed twice keeps its first position.
        if (!porCaminho.procurar(hash, igual)) porCaminho.guardar(hash, i, igual);
    }
    std::vector<std::size_t> mudados;
    for (std::size_t i = 0; i < agora.size(); ++i) {
        const std::string caminho = agora.caminho(i);
        const auto achado = porCaminho.procurar(
            hashDe(caminho), [&](std::size_t j) { return antes.caminho(j) == caminho; });
        // Optional comparison: both absent are equal, one absent differs, NaN equals nothing.
        const bool igual = achado && antes.tamanho(*achado) == agora.tamanho(i) &&
                           antes.modificado(*achado) == agora.modificado(i);
        // A path new in `agora` has no position and lands here too; one found only in `antes` is
        // not reported.
        if (!igual) mudados.push_back(i);
    }
    return agora.parte(mudados);
}

}  // namespace FeskCore::Conferencia
