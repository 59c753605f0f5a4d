#pragma once

#include <nlohmann/json.hpp>

#include "Servidor.h"

// The JSON forms of the control routes, for fault scripts outside the process:
//   POST   /_controle/falhas        body: a Falha, members named as its fields; answers {}
//   DELETE /_controle/falhas        limparFalhas()
//   POST   /_controle/soltar        soltar(); ?rota=... lets only that route go; answers {}
//   GET    /_controle/pedidos       [Pedido...], members named as its fields; ?rota=... filters
//   DELETE /_controle/pedidos       limparPedidos()
namespace DriveLocal {

// Throws ErroDoPedido (400) when a member has the wrong type.
Falha falhaDeJson(const nlohmann::json& valor);
nlohmann::json pedidoParaJson(const Pedido& pedido);

}  // namespace DriveLocal
