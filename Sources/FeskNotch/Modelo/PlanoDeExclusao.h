#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "FeskCore/Inventario.h"
#include "FeskNotch/Modelo/CaminhosOrdenados.h"
#include "FeskNotch/Modelo/DiarioDeEnviados.h"
#include "FeskNotch/Modelo/ItemFila.h"

namespace FeskNotch {

// What the deletion of a cancelled item removes from its backup, and what stays and why. Only
// paths its record lists that are in the item's own list and that the service's path rule takes,
// never one its backup held before the item; its folder goes whole only when it was made for the
// item and holds no complete file but those.
struct PlanoDeExclusao {
    // The item's files as the deletion checks a path against them: each path with the item's
    // prefix, and for loose files into a backup's root the other names an upload may have given
    // them ("base 2.ext", "base 3.ext", ...).
    class Lista {
    public:
        Lista(std::vector<std::string> caminhos, bool naRaiz);
        // The item's source scanned again.
        static Lista de(const ItemFila& item);
        bool contem(std::string_view caminho) const;

    private:
        CaminhosOrdenados caminhos_;
        bool naRaiz_;
    };

    // The folder goes as a whole, and no path is sent.
    bool tudo = false;
    // Otherwise the paths to delete, sorted.
    std::vector<std::string> caminhos;
    // Complete files that stay: sent over a copy the backup already held; of the item's list but
    // not in its record; in its record but not in its list.
    std::size_t anteriores = 0;
    std::size_t semRegistro = 0;
    std::size_t foraDaLista = 0;
    // Paths of the record left out: not in the item's list, or refused by the path rule.
    std::size_t ignorados = 0;

    // `prontos`: the complete files the backup holds under the item's prefix (see prontosDe);
    // without `lista`, only a folder that goes whole is deleted.
    static PlanoDeExclusao fazer(const DiarioDeEnviados::Registro& registro, const Lista* lista,
                                 const CaminhosOrdenados& prontos, bool backupNovo);
    // The paths of an inventory's complete files, in form C.
    static CaminhosOrdenados prontosDe(const FeskCore::Inventario& inventario);
};

}  // namespace FeskNotch
