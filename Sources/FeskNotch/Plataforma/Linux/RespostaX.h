#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace FeskNotch {

// An answer of the X server, freed with the object.
template <typename T>
using RespostaX = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
RespostaX<T> respostaX(T* r) {
    return RespostaX<T>(r, &std::free);
}

// The atom of `nome` on `conexao`, made if missing; XCB_ATOM_NONE when the server gave none.
inline xcb_atom_t atomoX(xcb_connection_t* conexao, std::string_view nome) {
    const auto r = respostaX(xcb_intern_atom_reply(
        conexao, xcb_intern_atom(conexao, 0, static_cast<std::uint16_t>(nome.size()), nome.data()),
        nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace FeskNotch
