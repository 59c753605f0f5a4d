/*
 * Turns one JSON body of the operation endpoint into one call on Acervo. responder() reads "step",
 * looks it up in a table, and the function found there pulls its members out through small readers
 * that either return a checked value or throw ErroDoPedido with status 400. The readers finish
 * before the Acervo call starts, so a refused body does not get that far. The constants at the top
 * are the limits and the default they apply. Nothing is kept between calls except the step table,
 * which is built once and then read.
 */
#include "Operacoes.h"

#include <functional>
#include <limits>
#include <map>

namespace DriveLocal {

using nlohmann::json;

namespace {

// 5 * 2^40 = 5497558138880 bytes, the ceiling for a file's "size" and for "singleMax". The 64-bit
// operand keeps the shift from overflowing an int.
constexpr std::int64_t maiorTamanho = std::int64_t{5} << 40;
constexpr std::int64_t singleMaxPadrao = 134217728;
// A larger "limit" is lowered to this, not refused.
constexpr std::int64_t maiorPagina = 1000;
constexpr std::int64_t maiorMiniatura = 1 << 20;
constexpr std::size_t maiorLista = 10000;
// Counted in bytes, so accented UTF-8 text reaches it with fewer characters.
constexpr std::size_t maiorTexto = 4096;

[[noreturn]] void recusar(const std::string& nome) {
    throw ErroDoPedido(400, "Membro \"" + nome + "\" ausente ou inválido");
}

// A member set to null counts as absent. The pointer aims into `corpo` and lasts no longer than it
// does.
const json* opcional(const json& corpo, const std::string& nome) {
    auto membro = corpo.find(nome);
    return membro == corpo.end() || membro->is_null() ? nullptr : &*membro;
}

const json& obrigatorio(const json& corpo, const std::string& nome) {
    const json* membro = opcional(corpo, nome);
    if (!membro) recusar(nome);
    return *membro;
}

std::string texto(const json& valor, const std::string& nome) {
    // The type test comes first because get_ref() throws the library's own error on a value that
    // is not a string. Empty text passes here.
    if (!valor.is_string() || valor.get_ref<const std::string&>().size() > maiorTexto) {
        recusar(nome);
    }
    return valor.get<std::string>();
}

std::optional<std::string> textoOpcional(const json& corpo, const std::string& nome) {
    const json* membro = opcional(corpo, nome);
    return membro ? std::optional(texto(*membro, nome)) : std::nullopt;
}

// Accepts whole numbers from minimo to maximo, both included. A number parsed as floating point,
// such as 5.0, is refused even though it has no fraction.
std::int64_t inteiro(const json& valor, const std::string& nome, std::int64_t minimo,
                     std::int64_t maximo) {
    std::int64_t numero = 0;
    if (valor.is_number_unsigned()) {
        auto semSinal = valor.get<std::uint64_t>();
        // Tested before the cast, which would turn 2^63 into a negative number.
        if (semSinal > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            recusar(nome);
        }
        numero = static_cast<std::int64_t>(semSinal);
    } else if (valor.is_number_integer()) {
        numero = valor.get<std::int64_t>();
    } else {
        recusar(nome);
    }
    if (numero < minimo || numero > maximo) recusar(nome);
    return numero;
}

bool booleano(const json& corpo, const std::string& nome, bool padrao) {
    const json* membro = opcional(corpo, nome);
    if (!membro) return padrao;
    if (!membro->is_boolean()) recusar(nome);
    return membro->get<bool>();
}

const json& lista(const json& corpo, const std::string& nome) {
    const json& valor = obrigatorio(corpo, nome);
    if (!valor.is_array() || valor.size() > maiorLista) recusar(nome);
    return valor;
}

std::vector<std::string> textos(const json& corpo, const std::string& nome) {
    std::vector<std::string> resultado;
    for (const auto& item : lista(corpo, nome))
        resultado.push_back(texto(item, nome));
    return resultado;
}

// A path inside a backup: relative, "/"-separated, no empty, "." or ".." component. A prefix may
// be empty and may end with "/".
std::string caminhoSeguro(const json& valor, const std::string& nome, bool ehPrefixo) {
    // `resto` is a view that shrinks while `caminho` stays as it came: the prefix "a/b/" is
    // checked as "a/b" but returned with its slash.
    std::string caminho = texto(valor, nome);
    std::string_view resto = caminho;
    while (ehPrefixo && !resto.empty() && resto.back() == '/')
        resto.remove_suffix(1);
    if (resto.empty()) {
        if (!ehPrefixo) recusar(nome);
        return caminho;
    }
    if (resto.find('\0') != std::string_view::npos || resto.front() == '/') recusar(nome);
    // Each round checks the text up to the next "/". For "a//b" the rounds see "a" and then "",
    // which is refused; a path that is not a prefix fails the same way on "a/", whose last
    // component is empty.
    while (true) {
        auto barra = resto.find('/');
        auto componente = resto.substr(0, barra);
        if (componente.empty() || componente == "." || componente == "..") recusar(nome);
        if (barra == std::string_view::npos) return caminho;
        resto.remove_prefix(barra + 1);
    }
}

std::string folderId(const json& corpo) {
    return texto(obrigatorio(corpo, "folderId"), "folderId");
}
std::string fileId(const json& corpo) {
    return texto(obrigatorio(corpo, "fileId"), "fileId");
}

// The whole list is converted first, so one bad entry refuses the call and no entry is registered.
json registrar(Acervo& acervo, const json& corpo) {
    std::vector<ArquivoARegistrar> arquivos;
    for (const auto& item : lista(corpo, "files")) {
        // find() on a non-object finds nothing, so without this test the error would name "path"
        // instead of "files".
        if (!item.is_object()) recusar("files");
        ArquivoARegistrar arquivo;
        arquivo.path = caminhoSeguro(obrigatorio(item, "path"), "path", false);
        arquivo.size = inteiro(obrigatorio(item, "size"), "size", 0, maiorTamanho);
        // Read as a double, so fractions are accepted here, unlike in "size".
        if (const json* data = opcional(item, "lastModified")) {
            if (!data->is_number()) recusar("lastModified");
            arquivo.lastModified = data->get<double>();
        }
        arquivo.force = booleano(item, "force", false);
        arquivos.push_back(std::move(arquivo));
    }
    const json* singleMax = opcional(corpo, "singleMax");
    return acervo.registrar(
        folderId(corpo), arquivos,
        singleMax ? inteiro(*singleMax, "singleMax", 0, maiorTamanho) : singleMaxPadrao,
        booleano(corpo, "withUrls", true));
}

json conferir(Acervo& acervo, const json& corpo) {
    std::vector<PedidoDeConferencia> pedidos;
    for (const auto& item : lista(corpo, "files")) {
        if (!item.is_object()) recusar("files");
        PedidoDeConferencia pedido{texto(obrigatorio(item, "id"), "id"), textoOpcional(item, "md5"),
                                   std::nullopt};
        // An absent list leaves `parts` unset, while an empty one sets it to an empty vector, so
        // the two stay distinct.
        if (opcional(item, "parts")) pedido.parts = textos(item, "parts");
        pedidos.push_back(std::move(pedido));
    }
    return acervo.conferir(pedidos);
}

json partes(Acervo& acervo, const json& corpo) {
    std::vector<std::int64_t> numeros;
    for (const auto& item : lista(corpo, "parts")) {
        numeros.push_back(inteiro(item, "parts", 1, std::numeric_limits<std::int64_t>::max()));
    }
    return acervo.urlsDasPartes(fileId(corpo), numeros);
}

json baixar(Acervo& acervo, const json& corpo) {
    const json* limite = opcional(corpo, "limit");
    const json* prefixo = opcional(corpo, "prefix");
    // "limit" 5000 gives a page of 1000, 20 gives 20, and none gives 500; 0 is refused.
    return acervo.baixar(
        folderId(corpo),
        inteiro(obrigatorio(corpo, "offset"), "offset", 0,
                std::numeric_limits<std::int64_t>::max()),
        limite ? std::min(inteiro(*limite, "limit", 1, std::numeric_limits<std::int64_t>::max()),
                          maiorPagina)
               : 500,
        prefixo ? std::optional(caminhoSeguro(*prefixo, "prefix", true)) : std::nullopt);
}

using Passo = std::function<json(Acervo&, const json&)>;

// A function-local static is built on first use, once even if several threads arrive together. It
// is const afterwards, so lookups need no lock.
const std::map<std::string, Passo>& passos() {
    static const std::map<std::string, Passo> tabela = {
        {"index", [](Acervo& a, const json& c) { return a.indice(textoOpcional(c, "version")); }},
        {"folder",
         [](Acervo& a, const json& c) {
             std::string nome = texto(obrigatorio(c, "name"), "name");
             if (nome.empty()) recusar("name");
             return a.pasta(nome, textoOpcional(c, "remoteId"));
         }},
        {"register", registrar},
        {"parts", partes},
        {"single", [](Acervo& a, const json& c) { return a.destinoUnico(fileId(c)); }},
        {"verify", conferir},
        {"thumb",
         [](Acervo& a, const json& c) {
             // The value is checked and then dropped: the Acervo call takes just the file id.
             inteiro(obrigatorio(c, "size"), "size", 1, maiorMiniatura);
             return a.destinoDaMiniatura(fileId(c));
         }},
        {"thumbDone", [](Acervo& a, const json& c) { return a.miniaturaFeita(fileId(c)); }},
        {"fail", [](Acervo& a, const json& c) { return a.marcarFalha(textos(c, "ids")); }},
        {"inventory",
         [](Acervo& a, const json& c) {
             return a.inventario(folderId(c),
                                 caminhoSeguro(obrigatorio(c, "prefix"), "prefix", true));
         }},
        {"discard",
         [](Acervo& a, const json& c) {
             // "paths" must be a list even when "all" is true; an empty one will do.
             return a.descartar(folderId(c), textos(c, "paths"), booleano(c, "all", false));
         }},
        {"space", [](Acervo& a, const json&) { return a.espaco(); }},
        {"backups",
         [](Acervo& a, const json& c) {
             return a.backups(textoOpcional(c, "q").value_or(""), booleano(c, "all", false),
                              booleano(c, "subs", false));
         }},
        {"download", baixar},
    };
    return tabela;
}

}  // namespace

json responder(Acervo& acervo, const json& corpo) {
    // Without this test a body such as [] would be reported as a missing "step".
    if (!corpo.is_object()) throw ErroDoPedido(400, "O corpo não é um objeto JSON");
    std::string passo = texto(obrigatorio(corpo, "step"), "step");
    auto encontrado = passos().find(passo);
    if (encontrado == passos().end()) throw ErroDoPedido(400, "Passo desconhecido: " + passo);
    return encontrado->second(acervo, corpo);
}

}  // namespace DriveLocal
