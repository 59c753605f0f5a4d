/*
 * Pins down how the service's JSON becomes typed records and back. A text goes through the JSON
 * parser and then de_json, which throws LeituraInvalida when the shape is wrong; small helpers
 * turn that into a value or a yes or no, so cases can be listed in tables. Writing is checked by
 * passing a record through para_json and reading it back. The last test also sends each text
 * through de_texto and requires the same result as reading the whole parsed tree.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FeskCore/DriveAPI.h"

using namespace FeskCore;
using Json = nlohmann::json;

namespace {

template <class T>
T ler(const std::string& texto) {
    // Starts from a fresh value, so a field absent from the text keeps its default. Exceptions go
    // through to the caller.
    T valor{};
    de_json(Json::parse(texto), valor);
    return valor;
}

template <class T>
bool recusa(const std::string& texto) {
    try {
        ler<T>(texto);
        return false;
    } catch (const DriveAPI::LeituraInvalida&) {
        return true;
    }
}

}  // namespace

TEST(DriveAPIRegistros, RecusaOQueNaoTemAFormaDoRegistro) {
    struct Caso {
        const char* texto;
        std::function<bool(const std::string&)> recusado;
    };
    const auto registro = recusa<DriveAPI::Registro>;
    const auto pasta = recusa<DriveAPI::Indice::Pasta>;
    // Required fields must be there with the right JSON type, with no conversion: a quoted 1 is
    // not a number and a bare 1 is not a string. Whole-number fields also refuse 2.0, since the
    // parser keeps it as floating point, and 9223372036854775808, one above the largest signed
    // 64-bit value. One bad item inside `done` or `headers` refuses the whole record.
    for (
        const auto& caso : std::vector<Caso>{
            {R"({"path":"a","id":"1"})", registro},
            {R"({"path":"a","id":"1","state":null})", registro},
            {R"({"path":"a","id":1,"state":"x"})", registro},
            {R"({"path":"a","id":"1","state":"x","done":[{"n":"1","etag":"e","size":1}]})",
             registro},
            {R"({"path":"a","id":"1","state":"x","headers":{"h":1}})", registro},
            {R"({"path":"a","id":"1","state":"x","partSize":"8"})", registro},
            {R"([{"path":"a","id":"1","state":"x"}])", registro},
            {R"({"id":"1","name":"n","size":9223372036854775808,"files":1,"at":1,"uploading":false})",
             pasta},
            {R"({"id":"1","name":"n","size":1,"files":1.5,"at":1,"uploading":false})", pasta},
            {R"({"id":"1","name":"n","size":1,"files":2.0,"at":1,"uploading":false})", pasta},
            {R"({"id":"1","name":"n","size":1e30,"files":1,"at":1,"uploading":false})", pasta},
            {R"({"id":"1","name":"n","size":1,"files":1,"at":"1","uploading":false})", pasta},
            {R"({"id":"1","name":"n","size":1,"files":1,"at":1,"uploading":"false"})", pasta},
            {R"({"id":"1","ok":"true"})", recusa<DriveAPI::Conferencia>},
            {R"({"id":"1","path":"a","size":1})", recusa<DriveAPI::ArquivoGuardado>},
            {R"({"version":"v","backups":[]})", recusa<DriveAPI::Indice>},
            {R"({"same":true})", recusa<DriveAPI::RespostaDoIndice>},
            {R"({"folder":{},"files":[]})", recusa<DriveAPI::PaginaParaBaixar>},
            {R"({"files":[]})", recusa<DriveAPI::PaginaParaBaixar>},
            {R"(["a"])", recusa<MensagemDeErro>},
            {R"({"error":404})", recusa<MensagemDeErro>},
        }) {
        EXPECT_TRUE(caso.recusado(caso.texto)) << caso.texto;
    }
}

TEST(DriveAPIRegistros, AusentesENulosFicamAusentesEDesconhecidosSaoIgnorados) {
    // A null and a missing key give the same absent optional, and the unknown key `novo` is
    // skipped, so the service can add fields without breaking this reader.
    const auto registro = ler<DriveAPI::Registro>(
        R"({"path":"a","id":"1","state":"single","url":null,"novo":{"x":[1]}})");
    EXPECT_EQ(registro.path, "a");
    EXPECT_FALSE(registro.url || registro.headers || registro.uploadId || registro.partSize ||
                 registro.done || registro.partUrls);

    const auto completo = ler<DriveAPI::Registro>(
        R"({"path":"a","id":"1","state":"multipart","headers":{"x-a":"1"},"uploadId":"u",)"
        R"("partSize":8,"done":[{"n":1,"etag":"E","size":8,"z":0}],"partUrls":[{"n":2,"url":"u2"}]})");
    EXPECT_EQ(completo.headers, (std::map<std::string, std::string>{{"x-a", "1"}}));
    ASSERT_TRUE(completo.done && completo.partUrls);
    EXPECT_EQ(completo.done->at(0).etag, "E");
    EXPECT_EQ(completo.partUrls->at(0).n, 2);

    // A negative size is accepted: reading checks the type and the 64-bit range, not whether the
    // number makes sense as a size.
    const auto guardado = ler<DriveAPI::Guardado>(R"({"path":"p","size":-3,"status":"ready"})");
    EXPECT_EQ(guardado.size, -3);
    EXPECT_FALSE(guardado.checksum || guardado.partSize || guardado.lastModified);

    EXPECT_FALSE(ler<MensagemDeErro>(R"({"error":null})").error);
    EXPECT_EQ(ler<MensagemDeErro>(R"({"error":""})").error, "");
}

TEST(DriveAPIRegistros, InteirosNosLimitesEDoubleAceitaQualquerNumero) {
    // Both ends of the 64-bit range have to come out exact; a detour through double would round
    // the upper one.
    const auto sub = ler<DriveAPI::Indice::Sub>(
        R"({"f":"a","p":"b","n":9223372036854775807,"s":-9223372036854775808})");
    EXPECT_EQ(sub.n, INT64_MAX);
    EXPECT_EQ(sub.s, INT64_MIN);
    // A field kept as double takes whole numbers too, so 7 becomes 7.0, while the reverse is
    // refused for integer fields.
    EXPECT_EQ(ler<DriveAPI::Guardado>(R"({"path":"p","size":1,"status":"s","lastModified":7})")
                  .lastModified,
              7.0);
    EXPECT_EQ(ler<DriveAPI::Guardado>(R"({"path":"p","size":1,"status":"s","lastModified":7.5})")
                  .lastModified,
              7.5);
}

TEST(DriveAPIRegistros, RefazerLidoDeUmValor) {
    using Caso = DriveAPI::Refazer::Caso;
    struct Exemplo {
        const char* redo;
        std::optional<DriveAPI::Refazer> esperado;  // nullopt: the whole answer is refused
    };
    // The JSON type of `redo` picks the case: a list of numbers gives `partes`, the exact text
    // restart gives `recomecar`, and a different string falls to `arquivo`, even Restart with a
    // capital. Another type, or one wrong item in the list, refuses the whole record and not just
    // this field.
    for (const auto& exemplo : std::vector<Exemplo>{
             {"[2, 5]", DriveAPI::Refazer{Caso::partes, {2, 5}}},
             {"[]", DriveAPI::Refazer{Caso::partes, {}}},
             {R"("restart")", DriveAPI::Refazer{Caso::recomecar, {}}},
             {R"("Restart")", DriveAPI::Refazer{Caso::arquivo, {}}},
             {R"("")", DriveAPI::Refazer{Caso::arquivo, {}}},
             {"3", std::nullopt},
             {"true", std::nullopt},
             {"{}", std::nullopt},
             {R"([1, "2"])", std::nullopt},
         }) {
        // exemplo.redo is pasted in as raw JSON, so strings in the table carry their own quotes.
        const std::string texto =
            std::string(R"({"id":"f","ok":false,"redo":)") + exemplo.redo + "}";
        if (exemplo.esperado) {
            EXPECT_EQ(ler<DriveAPI::Conferencia>(texto).redo, exemplo.esperado) << exemplo.redo;
        } else {
            EXPECT_TRUE(recusa<DriveAPI::Conferencia>(texto)) << exemplo.redo;
        }
    }
    // Null and absent both leave `redo` unset, unlike an empty list, which is a value of its own.
    EXPECT_FALSE(ler<DriveAPI::Conferencia>(R"({"id":"f","ok":false,"redo":null})").redo);
    EXPECT_FALSE(ler<DriveAPI::Conferencia>(R"({"id":"f","ok":true})").redo);
}

TEST(DriveAPIRegistros, IndiceEscritoTemTodosOsMembrosEVoltaIgual) {
    // The first row has a fraction in `at`, which must survive the trip through text; the second
    // has zeros and false, which must be written and not left out as defaults.
    const DriveAPI::Indice indice{
        "v9", {{"b1", "Férias", 10, 2, 1700000000000.5, true}, {"b2", "Casa", 0, 0, 0, false}}, {}};
    const Json escrito = para_json(indice);
    // The empty list has to be written, because reading an Indice without `dirs` fails, as the
    // refusal table shows.
    EXPECT_EQ(escrito.at("dirs"), Json::array());
    EXPECT_EQ(escrito.at("backups").at(0).size(), 6u);
    EXPECT_TRUE(escrito.at("backups").at(0).at("size").is_number_integer());
    EXPECT_TRUE(escrito.at("backups").at(0).at("uploading").is_boolean());
    EXPECT_EQ(ler<DriveAPI::Indice>(escrito.dump()), indice);

    const DriveAPI::Indice comSub{"v", {}, {{"b1", "a/b", 3, 4}}};
    EXPECT_EQ(para_json(comSub).at("dirs").at(0),
              (Json{{"f", "b1"}, {"p", "a/b"}, {"n", 3}, {"s", 4}}));
    EXPECT_EQ(ler<DriveAPI::Indice>(para_json(comSub).dump()), comSub);
}

TEST(DriveAPIRegistros, BackupComparaEEspalhaPelosOitoCampos) {
    const auto linha = ler<DriveAPI::Backup>(
        R"({"id":"b:x","name":"x","size":1,"files":2,"at":3.5,"folderId":"b","prefix":"x","parent":"B"})");
    EXPECT_EQ(linha, (DriveAPI::Backup{"b:x", "x", 1, 2, 3.5, "b", "x", "B"}));
    // With a folderId, pasta() returns it, here b and not the id b:x; without one it falls back to
    // the id.
    EXPECT_EQ(linha.pasta(), "b");
    const auto simples =
        ler<DriveAPI::Backup>(R"({"id":"b","name":"x","size":1,"files":2,"at":3})");
    EXPECT_FALSE(simples.folderId || simples.prefix || simples.parent);
    EXPECT_EQ(simples.pasta(), "b");

    const std::hash<DriveAPI::Backup> espalhar;
    auto copia = linha;
    EXPECT_EQ(espalhar(copia), espalhar(linha));
    // std::hash may give unequal records the same value, so different hashes are asked of these
    // samples only. They show that `parent`, `prefix`, `folderId`, `at` and `files` enter the
    // hash: one left out would give the same result as linha.
    for (const auto& mudar : std::vector<std::function<void(DriveAPI::Backup&)>>{
             [](auto& b) { b.parent.reset(); },
             [](auto& b) { b.parent = "C"; },
             [](auto& b) { b.prefix = "y"; },
             [](auto& b) { b.folderId.reset(); },
             [](auto& b) { b.at = 3.25; },
             [](auto& b) { b.files = 3; },
         }) {
        auto outra = linha;
        mudar(outra);
        EXPECT_NE(outra, linha);
        EXPECT_NE(espalhar(outra), espalhar(linha));
    }
}

namespace {

// A reading's outcome: the record, or nullopt when the text was refused or is not JSON.
template <class R>
std::optional<R> pelaArvore(const std::string& texto) {
    // Both kinds of failure become nullopt, so the two readers can be compared even if they throw
    // different exceptions for the same text.
    try {
        return ler<R>(texto);
    } catch (const DriveAPI::LeituraInvalida&) {
    } catch (const Json::exception&) {
    }
    return std::nullopt;
}

template <class R>
std::optional<R> aosPoucos(const std::string& texto) {
    try {
        R valor{};
        de_texto(texto, valor);
        return valor;
    } catch (const DriveAPI::LeituraInvalida&) {
    } catch (const Json::exception&) {
    }
    return std::nullopt;
}

}  // namespace

TEST(DriveAPIRegistros, ListasLidasAosPoucosDaoOMesmoQueAArvoreInteira) {
    const std::string g1 = R"({"path":"a","size":1,"status":"ready"})";
    const std::string g2 = R"({"path":"b","size":2,"status":"ready","checksum":"c"})";
    const std::string ruim = R"({"path":"x"})";
    const std::string b1 = R"({"id":"1","name":"n","size":1,"files":1,"at":1})";
    const std::string p1 = R"({"id":"1","name":"n","size":1,"files":1,"at":1,"uploading":false})";
    const std::string s1 = R"({"f":"1","p":"a/b","n":1,"s":2})";
    struct Caso {
        std::string texto;
        bool aceito;
        std::function<std::pair<bool, bool>(const std::string&)> ler;
    };
    // Both readings and whether the first one accepted the text.
    const auto inventario = [](const std::string& t) {
        const auto arvore = pelaArvore<DriveAPI::RespostaDoInventario>(t);
        return std::pair(arvore == aosPoucos<DriveAPI::RespostaDoInventario>(t),
                         arvore.has_value());
    };
    const auto indice = [](const std::string& t) {
        const auto arvore = pelaArvore<DriveAPI::RespostaDoIndice>(t);
        return std::pair(arvore == aosPoucos<DriveAPI::RespostaDoIndice>(t), arvore.has_value());
    };
    const auto backups = [](const std::string& t) {
        const auto arvore = pelaArvore<DriveAPI::RespostaDosBackups>(t);
        return std::pair(arvore == aosPoucos<DriveAPI::RespostaDosBackups>(t), arvore.has_value());
    };
    // A null is refused for `files`, but for the `backups` and `dirs` of an index it counts as
    // absent. A bad item in a first `dirs` is forgotten when the key comes again as null, so a
    // reader that takes items one by one must hold back its refusal until no later occurrence can
    // replace the list. With `same` true the lists are still checked.
    for (const auto& caso : std::vector<Caso>{
             {R"({"files":[)" + g1 + "," + g2 + "]}", true, inventario},
             {R"({"files":[]})", true, inventario},
             {R"({"files":[)" + g1 + "," + ruim + "]}", false, inventario},
             {R"({"files":[1]})", false, inventario},
             {R"({"files":[null]})", false, inventario},
             {R"({"files":{"a":)" + g1 + "}}", false, inventario},
             {R"({"files":null})", false, inventario},
             {"[" + g1 + "]", false, inventario},
             // A repeated key: the last occurrence counts, whatever the first one held.
             {R"({"files":[)" + ruim + R"(],"files":[)" + g2 + "]}", true, inventario},
             {R"({"files":[)" + g1 + R"(],"files":[)" + ruim + "]}", false, inventario},
             {R"({"files":[)" + g1 + R"(],"files":7})", false, inventario},
             // The same key deeper down is not the list.
             {R"({"x":{"files":[1]},"files":[)" + g1 + "]}", true, inventario},
             {R"({"x":[{"files":[1]}],"files":[)" + g2 + "]}", true, inventario},
             {R"({"files":[)" + g1 + "]} x", false, inventario},
             {R"({"version":"v","backups":[)" + p1 + R"(],"dirs":[)" + s1 + "]}", true, indice},
             {R"({"version":"v"})", true, indice},
             {R"({"version":"v","backups":null,"dirs":[]})", true, indice},
             {R"({"version":"v","backups":[)" + s1 + "]}", false, indice},
             {R"({"version":"v","dirs":[)" + s1 + R"(],"dirs":null})", true, indice},
             {R"({"version":"v","dirs":[)" + p1 + R"(],"dirs":null})", true, indice},
             {R"({"same":true,"version":"v","backups":[1]})", false, indice},
             {R"({"backups":[)" + b1 + "," + b1 + "]}", true, backups},
             {R"({"backups":[)" + p1 + "]}", true, backups},
             {R"({"backups":[{"id":"1"}]})", false, backups},
         }) {
        const auto [iguais, aceito] = caso.ler(caso.texto);
        EXPECT_TRUE(iguais) << caso.texto;
        // Two refusals also compare equal, so the expected outcome is checked separately: readers
        // that both refused a good text would otherwise pass.
        EXPECT_EQ(aceito, caso.aceito) << caso.texto;
    }
}
