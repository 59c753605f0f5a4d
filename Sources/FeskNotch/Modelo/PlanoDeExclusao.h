#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FeskCore/Inventario.h"
#include "FeskNotch/Modelo/CaminhosOrdenados.h"
#include "FeskNotch/Modelo/DiarioDeEnviados.h"
#include "FeskNotch/Modelo/ItemFila.h"

namespace FeskNotch {

// What the deletion of a cancelled item removes from its backup, and what stays and why. Only
// paths of the item's own list that the service's path rule takes: the files its record says it
// sent, and its uploads the service holds unfinished; never a path its backup held before the
// item, nor one another item of the backup finished. Its folder may go whole only when it was made
// for the item and holds no complete file but those.
struct PlanoDeExclusao {
    // What the backup holds under the item's prefix, paths in form C.
    struct Guardados {
        CaminhosOrdenados prontos;
        // Held only unfinished: no complete file at that path.
        CaminhosOrdenados incompletos;

        static Guardados de(const FeskCore::Inventario& inventario);
    };

    // The item's source scanned again: each path with the item's prefix.
    static CaminhosOrdenados listaDe(const ItemFila& item);

    // The folder may go as a whole, when no other item targets it.
    bool tudo = false;
    // The paths to delete, sorted: complete or not.
    std::vector<std::string> caminhos;
    // Complete files the item sent that stay: over a copy the backup already held; another
    // item's of the same backup; in its record but not in its list.
    std::size_t anteriores = 0;
    std::size_t deOutros = 0;
    std::size_t foraDaLista = 0;
    // Complete files of its list its record does not name, when the record may lack some.
    std::vector<std::string> semRegistro;
    // Paths of the record left out: not in the item's list, or refused by the path rule.
    std::size_t ignorados = 0;

    // `lista`: the item's own paths; without it, only a folder that goes whole is deleted.
    static PlanoDeExclusao fazer(const DiarioDeEnviados::Registro& registro,
                                 const CaminhosOrdenados* lista, const Guardados& guardados,
                                 bool backupNovo);
};

}  // namespace FeskNotch
