// The saved queue: unfinished items written to the settings store under "fila" after every
// change of the queue, and read back at launch.
#include <QThread>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

using Estado = ItemFila::Estado;
// Keys in the order they are written.
using JsonOrdenado = nlohmann::ordered_json;

constexpr const char* chaveDaFila = "fila";
constexpr const char* motivoNaoEncontrada = "Pasta não encontrada neste computador.";

// Where removable disks are mounted; a folder there that is missing is on a disk taken out.
constexpr const char* raizesRemoviveis[] = {"/media/", "/run/media/", "/mnt/"};

// One saved item, with its keys in the record's order; without what it sent unless `enviados`.
JsonOrdenado registroDe(const ItemFila& item, bool enviados) {
    const bool falhou = item.estado.caso() == Estado::falhou;
    const std::optional<std::string> motivo =
        falhou ? std::optional("Não terminou: " + item.estado.texto() + ". Toque em continuar.")
               : item.motivo;
    JsonOrdenado registro;
    registro["nome"] = item.nome;
    if (item.pasta) registro["pasta"] = item.pasta->string();
    registro["soltos"] = JsonOrdenado::array();
    for (const auto& solto : item.soltos)
        registro["soltos"].push_back(solto.string());
    registro["cartao"] = item.cartao;
    if (item.dentroDe) {
        registro["dentroDe"] =
            JsonOrdenado{{"id", item.dentroDe->id}, {"nome", item.dentroDe->nome}};
    }
    registro["pausado"] = item.estado.caso() == Estado::pausado || motivo != item.motivo;
    if (item.backup) registro["backup"] = *item.backup;
    if (item.volume) registro["volume"] = *item.volume;
    if (motivo) registro["motivo"] = *motivo;
    registro["soltosNaRaiz"] = item.soltosNaRaiz;
    if (enviados && item.enviados) registro["enviados"] = *item.enviados;
    return registro;
}

// A file name or other text that is not UTF-8 cannot be written as JSON text.
bool codificavel(const JsonOrdenado& registro) {
    try {
        (void)registro.dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// What a saved item is read back as.
struct Guardado {
    std::string nome;
    std::optional<std::string> pasta;
    std::vector<std::string> soltos;
    bool cartao = false;
    std::optional<Ajustes::PastaPadrao> dentroDe;
    bool pausado = false;
    std::optional<std::string> backup;
    std::optional<std::string> volume;
    std::optional<std::string> motivo;
    bool soltosNaRaiz = false;
    // Absent in a record written before what was sent was saved.
    std::optional<std::vector<std::string>> enviados;
};

// The shape of a saved item does not match.
struct FilaIlegivel {};

const nlohmann::json& exigido(const nlohmann::json& objeto, const char* chave) {
    const auto membro = objeto.find(chave);
    if (membro == objeto.end()) throw FilaIlegivel{};
    return *membro;
}

// Absent and null read the same.
const nlohmann::json* opcional(const nlohmann::json& objeto, const char* chave) {
    const auto membro = objeto.find(chave);
    if (membro == objeto.end() || membro->is_null()) return nullptr;
    return &*membro;
}

std::string texto(const nlohmann::json& valor) {
    if (!valor.is_string()) throw FilaIlegivel{};
    return valor.get<std::string>();
}

bool booleano(const nlohmann::json& valor) {
    if (!valor.is_boolean()) throw FilaIlegivel{};
    return valor.get<bool>();
}

std::optional<std::string> textoOpcional(const nlohmann::json& objeto, const char* chave) {
    const auto* valor = opcional(objeto, chave);
    if (!valor) return std::nullopt;
    return texto(*valor);
}

Guardado lerGuardado(const nlohmann::json& objeto) {
    if (!objeto.is_object()) throw FilaIlegivel{};
    Guardado guardado;
    guardado.nome = texto(exigido(objeto, "nome"));
    guardado.pasta = textoOpcional(objeto, "pasta");
    const auto& soltos = exigido(objeto, "soltos");
    if (!soltos.is_array()) throw FilaIlegivel{};
    for (const auto& solto : soltos)
        guardado.soltos.push_back(texto(solto));
    guardado.cartao = booleano(exigido(objeto, "cartao"));
    if (const auto* dentro = opcional(objeto, "dentroDe")) {
        if (!dentro->is_object()) throw FilaIlegivel{};
        guardado.dentroDe =
            Ajustes::PastaPadrao{texto(exigido(*dentro, "id")), texto(exigido(*dentro, "nome"))};
    }
    guardado.pausado = booleano(exigido(objeto, "pausado"));
    guardado.backup = textoOpcional(objeto, "backup");
    guardado.volume = textoOpcional(objeto, "volume");
    guardado.motivo = textoOpcional(objeto, "motivo");
    if (const auto* raiz = opcional(objeto, "soltosNaRaiz"))
        guardado.soltosNaRaiz = booleano(*raiz);
    if (const auto* enviados = opcional(objeto, "enviados")) {
        if (!enviados->is_array()) throw FilaIlegivel{};
        guardado.enviados.emplace();
        for (const auto& caminho : *enviados)
            guardado.enviados->push_back(texto(caminho));
    }
    return guardado;
}

// The whole saved queue; absent when any part of it does not read.
std::optional<std::vector<Guardado>> lerFila(const std::string& dados) {
    const auto json = nlohmann::json::parse(dados, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<Guardado> guardados;
    try {
        for (const auto& objeto : json)
            guardados.push_back(lerGuardado(objeto));
    } catch (const FilaIlegivel&) {
        return std::nullopt;
    }
    return guardados;
}

bool existe(const std::filesystem::path& caminho) {
    std::error_code erro;
    return std::filesystem::exists(caminho, erro);
}

bool emDiscoRemovivel(const std::filesystem::path& caminho) {
    const std::string texto = caminho.string();
    return std::any_of(std::begin(raizesRemoviveis), std::end(raizesRemoviveis),
                       [&](const char* raiz) { return texto.starts_with(raiz); });
}

// The saved queue's text; with the records of what each item sent when `enviados`.
std::string textoDaFila(const Modelo::Itens& itens, bool enviados) {
    JsonOrdenado fila = JsonOrdenado::array();
    for (const auto& item : itens) {
        if (!item.estado.ativo() && item.estado.caso() != Estado::falhou) continue;
        auto registro = registroDe(item, enviados);
        // Such an item is left out; the others are still saved.
        if (codificavel(registro)) fila.push_back(std::move(registro));
    }
    return fila.dump();
}

}  // namespace

void Modelo::guardarFilaSeMudou() {
    if (retrato_) return;
    // The records of what was sent grow with every file the service confirms: alone they are
    // not worth a write (guardarEnviados), but they go with every write of another change.
    std::string resumo = textoDaFila(itens_, false);
    if (resumo == ultimoResumoDaFila_) return;
    ultimoResumoDaFila_ = std::move(resumo);
    juntarEnviados();
    escreverFila();
}

void Modelo::escreverFila() {
    std::string texto = textoDaFila(itens_, true);
    if (texto == ultimaFilaGuardada_) return;
    ultimaFilaGuardada_ = texto;
    Ajustes::padrao().definirDados(chaveDaFila, texto);
}

void Modelo::juntarEnviados() {
    confirmadosVistosEm_.reset();
    const auto pendentes = confirmados_.tirar();
    if (pendentes.empty()) return;
    // A cancelled row may be off the list while its deletion waits for the upload's end.
    for (auto& exclusao : exclusoesPendentes_) {
        const auto achados = pendentes.find(exclusao.copia.id);
        if (achados != pendentes.end()) exclusao.copia.juntarEnviados(achados->second);
    }
    // Not shown and not compared: the list stays equal, and the caller writes.
    alterarItens([&](Itens& itens) {
        for (auto& item : itens) {
            const auto achados = pendentes.find(item.id);
            if (achados != pendentes.end()) item.juntarEnviados(achados->second);
        }
    });
}

void Modelo::guardarEnviados() {
    if (retrato_ || confirmados_.vazio()) return;
    juntarEnviados();
    escreverFila();
}

void Modelo::retomarFilaGuardada() {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto dados = Ajustes::padrao().dados(chaveDaFila);
    if (!dados) return;
    const auto guardados = lerFila(*dados);
    if (!guardados || guardados->empty()) return;
    for (const auto& guardado : *guardados) {
        ItemFila item;
        item.nome = guardado.nome;
        if (guardado.pasta) item.pasta = std::filesystem::path(*guardado.pasta);
        for (const auto& solto : guardado.soltos)
            item.soltos.emplace_back(solto);
        item.cartao = guardado.cartao;
        item.dentroDe = guardado.dentroDe;
        item.soltosNaRaiz = guardado.soltosNaRaiz;
        item.backup = guardado.backup;
        item.volume = guardado.volume;
        item.motivo = guardado.motivo;
        // Without a record, what this item sent before the restart is unknown: nothing of it may
        // be deleted.
        if (guardado.enviados) {
            item.enviados = std::make_shared<const std::vector<std::string>>();
            item.juntarEnviados(*guardado.enviados);
        } else {
            item.enviados.reset();
        }

        bool presente = false;
        if (!item.pasta) {
            presente = std::any_of(item.soltos.begin(), item.soltos.end(), existe);
        } else if (!item.volume) {
            presente = existe(*item.pasta);
        } else {
            presente = existe(*item.pasta) && ambiente_.volumes.uuid(*item.pasta) == item.volume;
        }
        if (presente) {
            item.estado = guardado.pausado ? Estado::pausado : Estado::esperando;
        } else {
            item.estado = Estado::pausado;
            const bool removivel =
                item.pasta ? emDiscoRemovivel(*item.pasta)
                           : std::any_of(item.soltos.begin(), item.soltos.end(), emDiscoRemovivel);
            item.motivo = removivel ? motivoDiscoDesconectado : motivoNaoEncontrada;
        }
        alterarItens([&](Itens& itens) { itens.push_back(item); });
    }
    proximo();
}

}  // namespace FeskNotch
