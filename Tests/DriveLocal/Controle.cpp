/*
 * Turns a fault script's JSON into a Falha, and a recorded Pedido into JSON. Both are
 * member-by-member copies, and input that does not convert is reported as a 400 refusal.
 */
#include "Controle.h"

#include "Acervo.h"

namespace DriveLocal {

using nlohmann::json;

// Requires an object with "rota"; the other members may be left out, and unknown ones are ignored.
Falha falhaDeJson(const json& valor) {
    if (!valor.is_object() || !valor.contains("rota")) {
        throw ErroDoPedido(400, "Falha sem \"rota\"");
    }
    try {
        Falha falha;
        falha.rota = valor.at("rota").get<std::string>();
        // The field's own initial value serves as the default, so it stays declared in one place,
        // in Falha.
        falha.aPartirDe = valor.value("aPartirDe", falha.aPartirDe);
        falha.vezes = valor.value("vezes", falha.vezes);
        // Touched only when present. A null counts as present and fails the conversion to int,
        // which ends in a 400.
        if (valor.contains("status")) falha.status = valor.at("status").get<int>();
        if (valor.contains("corpo")) falha.corpo = valor.at("corpo").get<std::string>();
        falha.semCorpoDeErro = valor.value("semCorpoDeErro", false);
        if (valor.contains("redirecionar")) {
            falha.redirecionar = valor.at("redirecionar").get<std::string>();
        }
        if (valor.contains("corpoEnorme")) {
            falha.corpoEnorme = valor.at("corpoEnorme").get<std::int64_t>();
        }
        if (valor.contains("corpoDoArquivo")) {
            falha.corpoDoArquivo = valor.at("corpoDoArquivo").get<std::string>();
        }
        falha.segurar = valor.value("segurar", false);
        falha.demora = valor.value("demora", 0.0);
        falha.derrubar = valor.value("derrubar", false);
        if (valor.contains("etag")) falha.etag = valor.at("etag").get<std::string>();
        if (valor.contains("veredito")) falha.veredito = valor.at("veredito");
        if (valor.contains("bytesPorSegundo")) {
            falha.bytesPorSegundo = valor.at("bytesPorSegundo").get<std::int64_t>();
        }
        falha.corromper = valor.value("corromper", false);
        return falha;
    } catch (const json::exception& erro) {
        // Library errors, such as a string where a number is expected, become a refusal instead of
        // escaping as another exception type.
        throw ErroDoPedido(400, std::string("Falha inválida: ") + erro.what());
    }
}

json pedidoParaJson(const Pedido& pedido) {
    // Pairs whose first item is a string make the library build an object here, not an array.
    return {{"metodo", pedido.metodo},    {"caminho", pedido.caminho},
            {"rota", pedido.rota},        {"cabecalhos", pedido.cabecalhos},
            {"corpo", pedido.corpo},      {"bytesDoCorpo", pedido.bytesDoCorpo},
            {"resposta", pedido.resposta}};
}

}  // namespace DriveLocal
