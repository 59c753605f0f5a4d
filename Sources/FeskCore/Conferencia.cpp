#include "FeskCore/Conferencia.h"

#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FeskCore/Base/EmParalelo.h"
#include "FeskCore/Base/TabelaDePosicoes.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/MD5.h"

namespace FeskCore::Conferencia {

namespace {

std::size_t hashDe(std::string_view texto) {
    return std::hash<std::string_view>{}(texto);
}

// The entry of the inventory that each path in form C stands for.
class Indice {
public:
    explicit Indice(const Inventario& inventario)
        : inventario_(inventario), tabela_(inventario.size()) {
        for (std::size_t i = 0; i < inventario.size(); ++i) {
            const std::string caminho = nfc(i);
            const std::size_t hash = hashDe(caminho);
            const auto igual = [&](std::size_t j) { return nfc(j) == caminho; };
            const auto achado = tabela_.procurar(hash, igual);
            if (!achado || !inventario.pronto(*achado)) tabela_.guardar(hash, i, igual);
        }
    }

    // The entry of the file's path, by its form C.
    std::optional<std::size_t> procurar(const ListaDeArquivos& arquivos, std::size_t i) const {
        const std::string caminho = Unicode::nfc(arquivos.caminho(i));
        return tabela_.procurar(hashDe(caminho), [&](std::size_t j) { return nfc(j) == caminho; });
    }

private:
    std::string nfc(std::size_t i) const { return Unicode::nfc(std::string(inventario_.path(i))); }

    const Inventario& inventario_;
    TabelaDePosicoes tabela_;
};

bool guardadoInteiro(const Inventario& inventario, const std::optional<std::size_t>& entrada,
                     std::int64_t tamanho) {
    if (!entrada) return false;
    const auto checksum = inventario.checksum(*entrada);
    return inventario.pronto(*entrada) && inventario.tamanho(*entrada) == tamanho && checksum &&
           !checksum->empty();
}

// Positions of the files the inventory does not hold complete.
std::vector<std::size_t> posicoesFaltando(const ListaDeArquivos& arquivos,
                                          const Inventario& inventario) {
    const Indice indice(inventario);
    std::vector<std::size_t> posicoes;
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        if (!guardadoInteiro(inventario, indice.procurar(arquivos, i), arquivos.tamanho(i)))
            posicoes.push_back(i);
    }
    return posicoes;
}

// True when the file's content gives the stored checksum. Never throws: whatever keeps the file
// from being hashed (gone, unreadable, the read cancelled) makes it bad.
bool confere(const ListaDeArquivos& arquivos, std::size_t i, const Inventario& inventario,
             const Indice& indice) {
    const auto entrada = indice.procurar(arquivos, i);
    if (!entrada) return false;
    try {
        return MD5::confere(arquivos.url(i), inventario.checksum(*entrada).value_or(""),
                            inventario.partSize(*entrada))
            .value_or(false);
    } catch (...) {
        return false;
    }
}

}  // namespace

ListaDeArquivos faltando(const ListaDeArquivos& arquivos, const Inventario& inventario) {
    return arquivos.parte(posicoesFaltando(arquivos, inventario));
}

std::int64_t bytesFaltando(const ListaDeArquivos& arquivos, const Inventario& inventario) {
    std::int64_t bytes = 0;
    for (const std::size_t i : posicoesFaltando(arquivos, inventario))
        bytes += arquivos.tamanho(i);
    return bytes;
}

ListaDeArquivos reler(const ListaDeArquivos& arquivos, const Inventario& inventario, int juntos,
                      const Progresso& progresso) {
    const Indice indice(inventario);
    std::vector<std::size_t> posicoes(arquivos.size());
    std::iota(posicoes.begin(), posicoes.end(), 0);
    std::vector<std::size_t> ruins;
    std::int64_t prontos = 0, bytes = 0;
    emParalelo(
        posicoes, juntos,
        [&](std::size_t i) {
            Tarefa::baixarPrioridade();
            return confere(arquivos, i, inventario, indice);
        },
        [](std::size_t) { Tarefa::verificar(); },
        [&](std::size_t i, bool bom) {
            if (!bom) ruins.push_back(i);
            ++prontos;
            bytes += arquivos.tamanho(i);
            if (progresso) progresso(prontos, bytes);
        });
    return arquivos.parte(ruins);
}

ListaDeArquivos mudaram(const ListaDeArquivos& antes, const ListaDeArquivos& agora) {
    TabelaDePosicoes porCaminho(antes.size());
    for (std::size_t i = 0; i < antes.size(); ++i) {
        const std::string caminho = antes.caminho(i);
        const std::size_t hash = hashDe(caminho);
        const auto igual = [&](std::size_t j) { return antes.caminho(j) == caminho; };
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
        if (!igual) mudados.push_back(i);
    }
    return agora.parte(mudados);
}

}  // namespace FeskCore::Conferencia
