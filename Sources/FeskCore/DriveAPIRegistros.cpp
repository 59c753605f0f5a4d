/*
 * Reads the service's JSON answers into the records of DriveAPI and writes an index back to JSON.
 * The ler overloads check and convert one value, obrigatorio and opcional look up a member and
 * pass it to ler, and the de_json functions name the members of a record, so nested records and
 * lists are read by recursion. A wrong type or a missing required member ends in recusar, which
 * throws LeituraInvalida; unknown members are ignored. For answers with long lists, the de_texto
 * functions start from the text and collect the elements through lerAosPoucos before de_json
 * checks what is left.
 */
#include <array>
#include <limits>
#include <span>

#include "FeskCore/DriveAPI.h"
#include "FeskCore/Inventario.h"
#include "FeskCore/ListasAosPoucos.h"

namespace FeskCore {
namespace {

using Json = nlohmann::json;

[[noreturn]] void recusar(const std::string& motivo) {
    throw DriveAPI::LeituraInvalida(motivo);
}

// Returns its own argument, so the check can be chained with find or items without copying the
// tree.
const Json& objeto(const Json& json) {
    if (!json.is_object()) recusar("esperava um objeto");
    return json;
}

void ler(const Json& json, std::string& valor) {
    if (!json.is_string()) recusar("esperava um texto");
    valor = json.get<std::string>();
}

void ler(const Json& json, bool& valor) {
    if (!json.is_boolean()) recusar("esperava true ou false");
    valor = json.get<bool>();
}

// Only integral JSON numbers that fit 64 signed bits; 2.0 and 2e0 are refused.
void ler(const Json& json, std::int64_t& valor) {
    if (!json.is_number_integer()) recusar("esperava um inteiro");
    // nlohmann parses non-negative integers as unsigned 64-bit values, so 9223372036854775808
    // arrives intact and would turn negative in the conversion below. Negative integers are
    // already signed, and integers too large for 64 bits are parsed as floating point, which the
    // first check refuses.
    if (json.is_number_unsigned() &&
        json.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        recusar("inteiro fora do alcance");
    }
    valor = json.get<std::int64_t>();
}

void ler(const Json& json, double& valor) {
    // Unlike the integer overload, this takes both kinds of number: 3 is read as 3.0.
    if (!json.is_number()) recusar("esperava um número");
    valor = json.get<double>();
}

void ler(const Json& json, std::map<std::string, std::string>& valor) {
    // Cleared first so that a reused map keeps no old keys. One value that is not a text refuses
    // the whole map.
    valor.clear();
    for (const auto& [chave, elemento] : objeto(json).items())
        ler(elemento, valor[chave]);
}

// The fallback for records: the plain overloads above win for basic types. de_json is looked up
// through the record's own namespace when the template is instantiated, so its definitions may
// stand further down.
template <class Registro>
void ler(const Json& json, Registro& valor) {
    de_json(json, valor);
}

template <class Elemento>
void ler(const Json& json, std::vector<Elemento>& valor) {
    if (!json.is_array()) recusar("esperava uma lista");
    valor.clear();
    valor.reserve(json.size());
    // emplace_back adds a default element and ler fills it in place. One bad element throws, so a
    // list is never accepted in part.
    for (const auto& elemento : json)
        ler(elemento, valor.emplace_back());
}

// Null counts as absent and is refused with the same message. Overloads of ler for standard types
// must be declared above the templates that call them: lookup through the arguments does not reach
// into an unnamed namespace, and the record fallback would be picked instead.
template <class T>
void obrigatorio(const Json& json, const char* chave, T& valor) {
    const auto membro = objeto(json).find(chave);
    if (membro == json.end() || membro->is_null()) recusar(std::string("falta ") + chave);
    ler(*membro, valor);
}

template <class T>
void opcional(const Json& json, const char* chave, std::optional<T>& valor) {
    // Reset before the lookup so that a reused record keeps no old value. Only an absent or null
    // member gives nullopt; one of the wrong type, such as {"url": 5}, still throws.
    valor.reset();
    const auto membro = objeto(json).find(chave);
    if (membro == json.end() || membro->is_null()) return;
    // Read into a local: some compilers cannot see from here that a nested record of DriveAPI
    // is default-constructible, which emplace() asks them to check.
    T lido{};
    ler(*membro, lido);
    valor = std::move(lido);
}

}  // namespace

void de_json(const Json& json, MensagemDeErro& valor) {
    opcional(json, "error", valor.error);
}

void de_json(const Json& json, DriveAPI::Conta& valor) {
    obrigatorio(json, "email", valor.email);
}

void de_json(const Json& json, DriveAPI::Pasta& valor) {
    obrigatorio(json, "folderId", valor.folderId);
    obrigatorio(json, "name", valor.name);
    opcional(json, "adminUrl", valor.adminUrl);
}

void de_json(const Json& json, DriveAPI::ParteFeita& valor) {
    obrigatorio(json, "n", valor.n);
    obrigatorio(json, "etag", valor.etag);
    obrigatorio(json, "size", valor.size);
}

void de_json(const Json& json, DriveAPI::EnderecoDaParte& valor) {
    obrigatorio(json, "n", valor.n);
    obrigatorio(json, "url", valor.url);
}

// The optional members are not checked against state, so a caller must test each one before using
// it.
void de_json(const Json& json, DriveAPI::Registro& valor) {
    obrigatorio(json, "path", valor.path);
    obrigatorio(json, "id", valor.id);
    obrigatorio(json, "state", valor.state);
    opcional(json, "url", valor.url);
    opcional(json, "headers", valor.headers);
    opcional(json, "uploadId", valor.uploadId);
    opcional(json, "partSize", valor.partSize);
    opcional(json, "done", valor.done);
    opcional(json, "partUrls", valor.partUrls);
}

void de_json(const Json& json, DriveAPI::Destino& valor) {
    obrigatorio(json, "url", valor.url);
    opcional(json, "headers", valor.headers);
}

// A list of part numbers, else a text: "restart" starts over, any other text redoes the file.
void de_json(const Json& json, DriveAPI::Refazer& valor) {
    using Caso = DriveAPI::Refazer::Caso;
    // [2, 5] gives Caso::partes with those two numbers. A list such as ["a"] fails here and then
    // again as a text, so the error the caller sees is the one about the text. The numbers go into
    // a local, which leaves valor untouched by a failed try.
    try {
        std::vector<std::int64_t> partes;
        ler(json, partes);
        valor = {Caso::partes, std::move(partes)};
        return;
    } catch (const DriveAPI::LeituraInvalida&) {
    }
    std::string texto;
    ler(json, texto);
    valor = {texto == "restart" ? Caso::recomecar : Caso::arquivo, {}};
}

void de_json(const Json& json, DriveAPI::Conferencia& valor) {
    obrigatorio(json, "id", valor.id);
    obrigatorio(json, "ok", valor.ok);
    opcional(json, "redo", valor.redo);
    opcional(json, "error", valor.error);
}

// Reads the form that para_json writes. Both lists are required here, whereas RespostaDoIndice may
// come without them.
void de_json(const Json& json, DriveAPI::Indice& valor) {
    obrigatorio(json, "version", valor.version);
    obrigatorio(json, "backups", valor.backups);
    obrigatorio(json, "dirs", valor.dirs);
}

void de_json(const Json& json, DriveAPI::Indice::Pasta& valor) {
    obrigatorio(json, "id", valor.id);
    obrigatorio(json, "name", valor.name);
    obrigatorio(json, "size", valor.size);
    obrigatorio(json, "files", valor.files);
    obrigatorio(json, "at", valor.at);
    obrigatorio(json, "uploading", valor.uploading);
}

void de_json(const Json& json, DriveAPI::Indice::Sub& valor) {
    obrigatorio(json, "f", valor.f);
    obrigatorio(json, "p", valor.p);
    obrigatorio(json, "n", valor.n);
    obrigatorio(json, "s", valor.s);
}

void de_json(const Json& json, DriveAPI::Backup& valor) {
    obrigatorio(json, "id", valor.id);
    obrigatorio(json, "name", valor.name);
    obrigatorio(json, "size", valor.size);
    obrigatorio(json, "files", valor.files);
    obrigatorio(json, "at", valor.at);
    opcional(json, "folderId", valor.folderId);
    opcional(json, "prefix", valor.prefix);
    opcional(json, "parent", valor.parent);
}

void de_json(const Json& json, DriveAPI::Guardado& valor) {
    obrigatorio(json, "path", valor.path);
    obrigatorio(json, "size", valor.size);
    obrigatorio(json, "status", valor.status);
    opcional(json, "checksum", valor.checksum);
    opcional(json, "partSize", valor.partSize);
    opcional(json, "lastModified", valor.lastModified);
}

void de_json(const Json& json, DriveAPI::ArquivoGuardado& valor) {
    obrigatorio(json, "id", valor.id);
    obrigatorio(json, "path", valor.path);
    obrigatorio(json, "size", valor.size);
    opcional(json, "checksum", valor.checksum);
    opcional(json, "partSize", valor.partSize);
    opcional(json, "lastModified", valor.lastModified);
    obrigatorio(json, "url", valor.url);
}

void de_json(const Json& json, DriveAPI::RespostaDoIndice& valor) {
    opcional(json, "same", valor.same);
    // Required even when same is true, the case in which the lists may be missing.
    obrigatorio(json, "version", valor.version);
    opcional(json, "backups", valor.backups);
    opcional(json, "dirs", valor.dirs);
}

void de_json(const Json& json, DriveAPI::RespostaDoRegistro& valor) {
    obrigatorio(json, "files", valor.files);
}

void de_json(const Json& json, DriveAPI::RespostaDasPartes& valor) {
    obrigatorio(json, "urls", valor.urls);
}

void de_json(const Json& json, DriveAPI::RespostaDaConferencia& valor) {
    obrigatorio(json, "results", valor.results);
}

// Checks nothing, so JSON of whatever shape is accepted where the caller needs no data from the
// answer.
void de_json(const Json&, DriveAPI::RespostaVazia&) {}

// Holds the whole list as full records before compacting it. lerInventario uses this only to check
// a remainder whose list is already empty.
void de_json(const Json& json, DriveAPI::RespostaDoInventario& valor) {
    std::vector<DriveAPI::Guardado> files;
    obrigatorio(json, "files", files);
    valor.files = Inventario(files);
}

void de_json(const Json& json, DriveAPI::RespostaDoDescarte& valor) {
    obrigatorio(json, "deleted", valor.deleted);
}

void de_json(const Json& json, DriveAPI::RespostaDoEspaco& valor) {
    obrigatorio(json, "used", valor.used);
    opcional(json, "limit", valor.limit);
}

void de_json(const Json& json, DriveAPI::RespostaDosBackups& valor) {
    obrigatorio(json, "backups", valor.backups);
}

void de_json(const Json& json, DriveAPI::PaginaParaBaixar::Folder& valor) {
    obrigatorio(json, "name", valor.name);
}

void de_json(const Json& json, DriveAPI::PaginaParaBaixar& valor) {
    obrigatorio(json, "folder", valor.folder);
    obrigatorio(json, "files", valor.files);
    opcional(json, "total", valor.total);
}

// The rest of the answer is read from the small tree that is left: the lists' presence and type
// are checked there, where each is empty, and then take what was read of them.
void de_texto(std::string_view texto, DriveAPI::RespostaDoIndice& valor) {
    std::vector<DriveAPI::Indice::Pasta> backups;
    std::vector<DriveAPI::Indice::Sub> dirs;
    de_json(lerAosPoucos(texto, std::array{listaDe({"backups"}, backups), listaDe({"dirs"}, dirs)}),
            valor);
    // The lists must be moved in after de_json, which would otherwise overwrite them with the
    // emptied ones. One that was absent stays nullopt, so the caller can still tell it from an
    // empty list.
    if (valor.backups) *valor.backups = std::move(backups);
    if (valor.dirs) *valor.dirs = std::move(dirs);
}

// guardado runs while the text is being read, before the rest of the answer is checked. Records
// may therefore be delivered from an answer that is then refused with an exception.
void lerInventario(std::string_view texto,
                   const std::function<void(const DriveAPI::Guardado&)>& guardado,
                   const std::function<void()>& recomecar) {
    // The lambda holds guardado by reference, so lista must not outlive this call. The span below
    // is a view of this single list.
    const ListaAosPoucos lista{
        .caminho = {"files"},
        .elemento =
            [&guardado](const Json& json) {
                DriveAPI::Guardado lido;
                de_json(json, lido);
                guardado(lido);
            },
        .recomecar = recomecar,
    };
    // The rest of the answer, whose list is left empty, is checked as usual.
    DriveAPI::RespostaDoInventario resto;
    de_json(lerAosPoucos(texto, std::span(&lista, 1)), resto);
}

void de_texto(std::string_view texto, DriveAPI::RespostaDoInventario& valor) {
    // Each record goes into the compact inventory as it is read: a backup may hold millions.
    Inventario files;
    lerInventario(
        texto, [&files](const DriveAPI::Guardado& guardado) { files.juntar(guardado); },
        [&files] { files.limpar(); });
    // Assigned only once the reading has ended without an exception, so a refused answer leaves
    // valor as it was.
    valor.files = std::move(files);
}

void de_texto(std::string_view texto, DriveAPI::RespostaDosBackups& valor) {
    std::vector<DriveAPI::Backup> backups;
    de_json(lerAosPoucos(texto, std::array{listaDe({"backups"}, backups)}), valor);
    // Needs no presence test, unlike the lists of the index: a missing list has already thrown in
    // obrigatorio.
    valor.backups = std::move(backups);
}

// The keys must stay the same as those de_json requires for this record, or a written index could
// not be read back.
Json para_json(const DriveAPI::Indice::Pasta& pasta) {
    return Json{{"id", pasta.id},       {"name", pasta.name}, {"size", pasta.size},
                {"files", pasta.files}, {"at", pasta.at},     {"uploading", pasta.uploading}};
}

Json para_json(const DriveAPI::Indice::Sub& sub) {
    return Json{{"f", sub.f}, {"p", sub.p}, {"n", sub.n}, {"s", sub.s}};
}

Json para_json(const DriveAPI::Indice& indice) {
    // A default Json is null, which obrigatorio refuses. Starting from an array means that an
    // index without backups is written as [] and reads back as an empty list.
    Json backups = Json::array();
    for (const auto& pasta : indice.backups)
        backups.push_back(para_json(pasta));
    Json dirs = Json::array();
    for (const auto& sub : indice.dirs)
        dirs.push_back(para_json(sub));
    return Json{{"version", indice.version}, {"backups", backups}, {"dirs", dirs}};
}

}  // namespace FeskCore

// Folds the fields into one seed in a fixed order. A field may be mixed in only if equality
// compares it too, or equal backups could get different hashes.
std::size_t std::hash<FeskCore::DriveAPI::Backup>::operator()(
    const FeskCore::DriveAPI::Backup& backup) const noexcept {
    std::size_t semente = 0;
    const auto misturar = [&semente](std::size_t valor) {
        // The shifts carry the earlier fields into each step, so order counts. With a bare XOR, id
        // "a" with name "b" would hash the same as id "b" with name "a".
        semente ^= valor + 0x9e3779b97f4a7c15ULL + (semente << 6) + (semente >> 2);
    };
    const auto misturarOpcional = [&misturar](const std::optional<std::string>& valor) {
        // Presence is mixed in first: an absent text adds only 0, while an empty one adds 1 and
        // then its own hash, so the two feed the seed differently.
        misturar(valor.has_value());
        if (valor) misturar(std::hash<std::string>{}(*valor));
    };
    misturar(std::hash<std::string>{}(backup.id));
    misturar(std::hash<std::string>{}(backup.name));
    misturar(std::hash<std::int64_t>{}(backup.size));
    misturar(std::hash<std::int64_t>{}(backup.files));
    misturar(std::hash<double>{}(backup.at));
    misturarOpcional(backup.folderId);
    misturarOpcional(backup.prefix);
    misturarOpcional(backup.parent);
    return semente;
}
