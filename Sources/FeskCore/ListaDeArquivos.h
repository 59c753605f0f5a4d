#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FeskCore/ArquivoLocal.h"
#include "FeskCore/Base/IteradorPorPosicao.h"

namespace FeskCore {

// The files of an upload, each held only as large as its data: the bytes of every path in one
// text, and a small fixed record a file (where its bytes lie, its size, its modification time).
// Files scanned under one folder keep their path relative to it, which also serves as their
// `caminho` when it is already in form C; a `caminho` that is the end of its file's path is not
// stored again. A prefix set on the list stands before every `caminho` without being copied into
// each. Read by position through the accessors, or as ArquivoLocal values made on demand.
class ListaDeArquivos {
public:
    ListaDeArquivos() = default;
    // A list of the given records, so that a plain list of them goes where a list is asked for.
    ListaDeArquivos(std::initializer_list<ArquivoLocal> arquivos);
    ListaDeArquivos(const std::vector<ArquivoLocal>& arquivos);

    // An empty list of files under the folder `raiz`, added with juntarSob.
    static ListaDeArquivos sob(const std::filesystem::path& raiz);

    void juntar(const ArquivoLocal& arquivo);
    // A file of the list's folder at `relativo` inside it, with `caminho` its path in the backup.
    void juntarSob(std::string_view relativo, std::string_view caminho, std::int64_t tamanho,
                   std::optional<double> modificado);

    std::size_t size() const { return registros_.size(); }
    bool empty() const { return registros_.empty(); }

    // The file that is read.
    std::filesystem::path url(std::size_t i) const;
    // The file's path in the backup: the prefix, then its own.
    std::string caminho(std::size_t i) const;
    // The file's path without the list's prefix.
    std::string_view caminhoSemPrefixo(std::size_t i) const;
    std::int64_t tamanho(std::size_t i) const { return registros_[i].tamanho; }
    std::optional<double> modificado(std::size_t i) const;
    ArquivoLocal operator[](std::size_t i) const;

    // The sum of every file's size.
    std::int64_t bytes() const;

    const std::string& prefixo() const { return prefixo_; }
    // Puts `prefixo` in front of every `caminho`.
    void prefixar(const std::string& prefixo) { prefixo_ = prefixo + prefixo_; }

    // The files at `posicoes`, in that order, in a list of their own with the same prefix.
    ListaDeArquivos parte(const std::vector<std::size_t>& posicoes) const;
    // Keeps the files at whose position `manter` holds, in their order; returns how many went.
    template <class Manter>
    std::size_t filtrar(Manter&& manter) {
        std::size_t ficam = 0;
        for (std::size_t i = 0; i < registros_.size(); ++i) {
            if (manter(i)) registros_[ficam++] = registros_[i];
        }
        const std::size_t sairam = registros_.size() - ficam;
        registros_.resize(ficam);
        return sairam;
    }
    // Takes out the files at `posicoes` (ascending).
    void tirar(const std::vector<std::size_t>& posicoes);
    // Puts the file at `ordem[i]` at position i, for every i; `ordem` is a permutation.
    void reordenar(std::vector<std::size_t> ordem);

    // Every file in order, as records.
    using Iterador = IteradorPorPosicao<ListaDeArquivos, ArquivoLocal>;
    using value_type = ArquivoLocal;
    using const_iterator = Iterador;
    using iterator = Iterador;
    Iterador begin() const { return {this, 0}; }
    Iterador end() const { return {this, size()}; }

    // Equal when they hold equal records in the same order.
    friend bool operator==(const ListaDeArquivos& a, const ListaDeArquivos& b);

private:
    struct Registro {
        // Where the file's bytes start in texto_: its path, then its `caminho` unless naUrl.
        std::uint64_t inicio : 62;
        // The path is relative to raiz_.
        std::uint64_t relativo : 1;
        std::uint64_t temModificado : 1;
        std::uint32_t url;
        // The `caminho` is the last `caminho` bytes of the path.
        std::uint32_t naUrl : 1;
        std::uint32_t caminho : 31;
        std::int64_t tamanho;
        double modificado;
    };

    std::string_view bytesDaUrl(const Registro& registro) const;
    void juntar(bool relativo, std::string_view url, std::string_view caminho, std::int64_t tamanho,
                std::optional<double> modificado);

    // The folder the relative paths lie in, with a "/" at its end.
    std::string raiz_;
    std::string prefixo_;
    std::string texto_;
    std::vector<Registro> registros_;
};

}  // namespace FeskCore
