#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FeskCore/Base/IteradorPorPosicao.h"
#include "FeskCore/DriveAPI.h"

namespace FeskCore {

// The stored files of a backup as its inventory lists them, each held only as large as its data:
// the texts of every file in one buffer and a small fixed record a file. Read by position through
// the accessors, or as DriveAPI::Guardado values made on demand.
class Inventario {
public:
    Inventario() = default;
    // The given records, so that a plain list of them goes where an inventory is asked for.
    Inventario(std::initializer_list<DriveAPI::Guardado> guardados);
    Inventario(const std::vector<DriveAPI::Guardado>& guardados);

    void juntar(const DriveAPI::Guardado& guardado);
    void limpar();

    std::size_t size() const { return registros_.size(); }
    bool empty() const { return registros_.empty(); }

    std::string_view path(std::size_t i) const;
    std::int64_t tamanho(std::size_t i) const { return registros_[i].size; }
    std::optional<double> lastModified(std::size_t i) const;
    // Complete on the service: its status is "ready".
    bool pronto(std::size_t i) const { return registros_[i].pronto; }
    std::optional<std::string_view> checksum(std::size_t i) const;
    std::optional<std::int64_t> partSize(std::size_t i) const;
    DriveAPI::Guardado operator[](std::size_t i) const;

    using Iterador = IteradorPorPosicao<Inventario, DriveAPI::Guardado>;
    using value_type = DriveAPI::Guardado;
    using const_iterator = Iterador;
    using iterator = Iterador;
    Iterador begin() const { return {this, 0}; }
    Iterador end() const { return {this, size()}; }

    friend bool operator==(const Inventario& a, const Inventario& b);

private:
    struct Registro {
        // Where the file's texts start in texto_: its path, its checksum, then its status unless
        // it is "ready".
        std::uint64_t inicio;
        std::uint32_t path;
        std::uint32_t checksum : 31;
        std::uint32_t temChecksum : 1;
        std::uint32_t status : 29;
        std::uint32_t pronto : 1;
        std::uint32_t temPartSize : 1;
        std::uint32_t temLastModified : 1;
        std::int64_t size;
        std::int64_t partSize;
        double lastModified;
    };

    std::string_view texto(std::size_t inicio, std::size_t bytes) const;

    std::string texto_;
    std::vector<Registro> registros_;
};

struct DriveAPI::RespostaDoInventario {
    Inventario files;

    bool operator==(const RespostaDoInventario&) const = default;
};

}  // namespace FeskCore
