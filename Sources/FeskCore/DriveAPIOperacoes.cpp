/*
 * Turns operations on the Drive service into JSON requests. An operation builds a body naming its
 * step, adds its arguments and gives it to post, whose template argument picks the record the
 * answer is read into. Optional arguments leave their key out instead of sending null. Nothing is
 * kept in the object between calls, so callers carry ids from one operation to the next. The
 * inventory alone goes through postLendo, which hands its records to callbacks, and the download
 * list alone is fetched in pages.
 */
#include <cmath>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/Inventario.h"

namespace FeskCore {
namespace {

using Json = nlohmann::json;

// The nested braces make nlohmann build an object, {"step": "index"} for "index", so callers can
// add keys to it by name.
Json passo(const char* nome) {
    return Json{{"step", nome}};
}

}  // namespace

// Empty components are refused, so "/a", "a//b" and "a/" all fail, as do "a/../b" and a path with
// a NUL byte. The length limit counts bytes, not characters.
bool DriveAPI::aceitaCaminho(std::string_view caminho) {
    if (caminho.empty() || caminho.size() > maiorTexto || !Unicode::eUtf8(caminho)) return false;
    while (true) {
        const auto barra = caminho.find('/');
        // With no slash left, barra is npos and substr takes the whole rest, so the last component
        // is checked too before the loop returns true.
        const auto componente = caminho.substr(0, barra);
        if (componente.empty() || componente == "." || componente == ".." ||
            componente.find('\0') != std::string_view::npos)
            return false;
        if (barra == std::string_view::npos) return true;
        caminho.remove_prefix(barra + 1);
    }
}

std::optional<DriveAPI::Indice> DriveAPI::indice(const std::optional<std::string>& versao) const {
    Json corpo = passo("index");
    if (versao) corpo["version"] = *versao;
    auto resposta = post<RespostaDoIndice>(corpo);
    // nullopt means that the version sent is still current, not that the call failed. Otherwise a
    // list missing from the answer becomes an empty one.
    if (resposta.same.value_or(false)) return std::nullopt;
    return Indice{std::move(resposta.version),
                  std::move(resposta.backups).value_or(std::vector<Indice::Pasta>{}),
                  std::move(resposta.dirs).value_or(std::vector<Indice::Sub>{})};
}

DriveAPI::Pasta DriveAPI::pasta(const std::string& nome,
                                const std::optional<std::string>& idAnterior) const {
    Json corpo = passo("folder");
    corpo["name"] = nome;
    if (idAnterior) corpo["remoteId"] = "drive:" + *idAnterior;
    return post<Pasta>(corpo);
}

std::vector<DriveAPI::Registro> DriveAPI::registrar(const std::string& pasta,
                                                    const std::vector<ArquivoLocal>& arquivos,
                                                    const std::set<std::string>& forcar) const {
    Json entradas = Json::array();
    for (const auto& arquivo : arquivos) {
        Json entrada{{"path", arquivo.caminho}, {"size", arquivo.tamanho}};
        if (arquivo.modificado) {
            // Multiplied by 1000 and cut toward zero: 12.3456 is sent as 12345.
            entrada["lastModified"] =
                static_cast<std::int64_t>(std::trunc(*arquivo.modificado * 1000));
        }
        // Paths are matched exactly; one in forcar that is not in arquivos has no effect.
        if (forcar.contains(arquivo.caminho)) entrada["force"] = true;
        entradas.push_back(std::move(entrada));
    }
    Json corpo = passo("register");
    corpo["folderId"] = pasta;
    corpo["files"] = std::move(entradas);
    corpo["singleMax"] = std::int64_t{128} * 1024 * 1024;
    corpo["withUrls"] = true;
    return post<RespostaDoRegistro>(corpo).files;
}

std::vector<std::string> DriveAPI::urlsDasPartes(const std::string& arquivo,
                                                 const std::vector<std::int64_t>& partes) const {
    Json corpo = passo("parts");
    corpo["fileId"] = arquivo;
    corpo["parts"] = partes;
    return post<RespostaDasPartes>(corpo).urls;
}

DriveAPI::Destino DriveAPI::destinoUnico(const std::string& arquivo) const {
    Json corpo = passo("single");
    corpo["fileId"] = arquivo;
    return post<Destino>(corpo);
}

std::map<std::string, DriveAPI::Conferencia> DriveAPI::conferir(
    const std::vector<PedidoDeConferencia>& pedidos) const {
    Json entradas = Json::array();
    for (const auto& pedido : pedidos) {
        Json entrada{{"id", pedido.id}};
        if (pedido.md5) entrada["md5"] = *pedido.md5;
        if (pedido.partes) entrada["parts"] = *pedido.partes;
        entradas.push_back(std::move(entrada));
    }
    Json corpo = passo("verify");
    corpo["files"] = std::move(entradas);
    std::map<std::string, Conferencia> porId;
    // try_emplace keeps the first result when an id comes twice. An id missing from the answer
    // gets no entry, so callers must look it up rather than assume one result per request.
    for (auto& resultado : post<RespostaDaConferencia>(corpo).results) {
        porId.try_emplace(resultado.id, std::move(resultado));
    }
    return porId;
}

DriveAPI::Destino DriveAPI::destinoDaMiniatura(const std::string& arquivo,
                                               std::int64_t tamanho) const {
    Json corpo = passo("thumb");
    corpo["fileId"] = arquivo;
    corpo["size"] = tamanho;
    return post<Destino>(corpo);
}

void DriveAPI::miniaturaFeita(const std::string& arquivo) const {
    Json corpo = passo("thumbDone");
    corpo["fileId"] = arquivo;
    post<RespostaVazia>(corpo);
}

void DriveAPI::marcarFalha(const std::vector<std::string>& ids) const {
    Json corpo = passo("fail");
    corpo["ids"] = ids;
    try {
        post<RespostaVazia>(corpo);
    } catch (...) {
        // A failure report is housekeeping: whatever went wrong, the caller carries on.
    }
}

Inventario DriveAPI::inventario(const std::string& pasta, const std::string& prefixo) const {
    Inventario files;
    // The second callback empties what an interrupted try had gathered, so its records do not mix
    // with those of the next.
    inventario(
        pasta, prefixo, [&files](const Guardado& guardado) { files.juntar(guardado); },
        [&files] { files.limpar(); });
    return files;
}

// guardado may already have received records when a try fails, so a caller that stores them must
// drop them in recomecar.
void DriveAPI::inventario(const std::string& pasta, const std::string& prefixo,
                          const std::function<void(const Guardado&)>& guardado,
                          const std::function<void()>& recomecar) const {
    Json corpo = passo("inventory");
    corpo["folderId"] = pasta;
    corpo["prefix"] = prefixo;
    // A try made anew reads the list from its start: its first occurrence says so.
    postLendo(corpo, true,
              [&](std::string_view texto) { lerInventario(texto, guardado, recomecar); });
}

std::int64_t DriveAPI::descartar(const std::string& pasta, const std::vector<std::string>& caminhos,
                                 bool tudo) const {
    Json corpo = passo("discard");
    corpo["folderId"] = pasta;
    corpo["paths"] = caminhos;
    corpo["all"] = tudo;
    return post<RespostaDoDescarte>(corpo).deleted;
}

DriveAPI::Espaco DriveAPI::espaco() const {
    const auto resposta = post<RespostaDoEspaco>(passo("space"));
    return Espaco{resposta.used, resposta.limit};
}

std::vector<DriveAPI::Backup> DriveAPI::backups(const std::string& busca, bool paraSalvar) const {
    Json corpo = passo("backups");
    corpo["q"] = busca;
    // The three flags move together: paraSalvar turns on all and names and turns off subs, and
    // false does the reverse.
    corpo["all"] = paraSalvar;
    corpo["names"] = paraSalvar;
    corpo["subs"] = !paraSalvar;
    return post<RespostaDosBackups>(corpo).backups;
}

DriveAPI::ParaBaixar DriveAPI::arquivosParaBaixar(const std::string& backup,
                                                  const std::optional<std::string>& prefixo) const {
    ParaBaixar lista;
    // With a total of 1200 and full pages, the offsets asked for are 0, 500 and 1000, and the loop
    // ends once 1200 files have come.
    while (true) {
        Json corpo = passo("download");
        corpo["folderId"] = backup;
        // The count received, not a page number: a short or long page moves it by what came.
        corpo["offset"] = static_cast<std::int64_t>(lista.arquivos.size());
        corpo["limit"] = 500;
        if (prefixo) corpo["prefix"] = *prefixo;
        auto pagina = post<PaginaParaBaixar>(corpo);
        // Taken before the empty-page test, so a backup without files still gets its name.
        lista.nome = std::move(pagina.folder.name);
        // Needed when total promises more than is delivered: the offset would stop moving and the
        // same page would be asked for again and again.
        if (pagina.files.empty()) break;
        std::move(pagina.files.begin(), pagina.files.end(), std::back_inserter(lista.arquivos));
        const auto recebidos = static_cast<std::int64_t>(lista.arquivos.size());
        // Without a total, recebidos stands in for it, so the first page is also the last.
        if (recebidos >= pagina.total.value_or(recebidos)) break;
    }
    return lista;
}

}  // namespace FeskCore
