#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FeskCore/Base/TabelaDePosicoes.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/Inventario.h"
#include "FeskCore/ListaDeArquivos.h"

namespace FeskCore {

// What the service holds of each file of one list, learnt from its inventory one stored file at a
// time, as the answer is read: a table of positions over the list and a few bits a file, so the
// inventory itself is never held beside the list. Paths meet in Unicode form C. Where the
// inventory lists a path twice, the first "ready" entry counts, and without one the last.
class GuardadosDaLista {
public:
    // `codigos`: also keep the checksum and part size that count for each file, for a re-read.
    explicit GuardadosDaLista(const ListaDeArquivos& arquivos, bool codigos = false);
    // With every stored file of `inventario` already joined.
    GuardadosDaLista(const ListaDeArquivos& arquivos, const Inventario& inventario,
                     bool codigos = false);

    // What the inventory of the backup folder `pasta` under `prefixo` holds of `arquivos`, asked
    // of the service and learnt as its answer is read. Throws what DriveAPI::inventario throws.
    static GuardadosDaLista doServico(const DriveAPI& api, const std::string& pasta,
                                      const std::string& prefixo, const ListaDeArquivos& arquivos,
                                      bool codigos = false);

    // The inventory's list starts again: what came before no longer counts.
    void recomecar();
    // The next stored file of the inventory.
    void juntar(const DriveAPI::Guardado& guardado);

    // Whether the service holds the file at `i` complete: "ready", of its size, with a checksum.
    bool inteiro(std::size_t i) const { return (estados_[i] & inteiroBit) != 0; }
    // Positions of the files it does not hold complete, in list order.
    std::vector<std::size_t> faltando() const;
    // The stored file that counts for the file at `i`: its checksum and part size, when kept.
    bool achado(std::size_t i) const { return (estados_[i] & achadoBit) != 0; }
    std::optional<std::string_view> checksum(std::size_t i) const;
    std::optional<std::int64_t> partSize(std::size_t i) const;

    // Whether some "ready" entry's path, in form C, is exactly the path of the file at `i`.
    bool prontoComEsteCaminho(std::size_t i) const { return (estados_[i] & prontoBit) != 0; }
    // Whether some "ready" entry's path, in form C, is no file's path of the list.
    bool prontoForaDaLista() const { return prontoFora_; }

private:
    static constexpr std::uint8_t achadoBit = 1;
    // The entry that counts is "ready": no later one replaces it.
    static constexpr std::uint8_t firmeBit = 2;
    static constexpr std::uint8_t inteiroBit = 4;
    static constexpr std::uint8_t prontoBit = 8;

    struct Codigo {
        std::uint64_t inicio = 0;
        std::uint32_t tamanho = 0;
        bool temChecksum = false;
        bool temPartSize = false;
        std::int64_t partSize = 0;
    };

    // Every position of the list whose path in form C is `chave`: the one the table holds first.
    template <class Cada>
    void paraCada(const std::string& chave, Cada&& cada) const;
    void guardar(std::size_t i, const DriveAPI::Guardado& guardado);

    const ListaDeArquivos& arquivos_;
    const bool codigos_;
    TabelaDePosicoes tabela_;
    // Files whose path in form C an earlier file of the list has already: rare.
    std::unordered_map<std::size_t, std::vector<std::size_t>> iguais_;
    std::vector<std::uint8_t> estados_;
    bool prontoFora_ = false;
    std::vector<Codigo> registros_;
    std::string texto_;
};

}  // namespace FeskCore
