// The saved queue: unfinished items written to the settings store under "fila" after every
// change of the queue, and read back at launch.
#include <QByteArray>
#include <QThread>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "FeskCore/Base/Unicode.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

using Estado = ItemFila::Estado;
// Keys in the order they are written.
using JsonOrdenado = nlohmann::ordered_json;

constexpr const char* chaveDaFila = "fila";
constexpr const char* motivoNaoEncontrada = "Pasta não encontrada neste computador.";

// Where removable disks are mounted; a folder there that is missing is on a disk taken out.
constexpr const char* raizesRemoviveis[] = {"/media/", "/run/media/", "/mnt/"};

// A path is bytes, and JSON text holds only UTF-8: a path that is not UTF-8 is written as base64
// of its bytes under a key of its own, and its plain key is left out (for loose files, the whole
// list). An earlier reader then finds an item without a source, which it keeps paused.
bool textoValido(const std::filesystem::path& caminho) {
    return FeskCore::Unicode::eUtf8(caminho.string());
}

std::string emBase64(const std::filesystem::path& caminho) {
    return QByteArray::fromStdString(caminho.string()).toBase64().toStdString();
}

// One saved item, with its keys in the record's order. Its id names its record in the journal of
// what it sent.
JsonOrdenado registroDe(const ItemFila& item) {
    const bool falhou = item.estado.caso() == Estado::falhou;
    const std::optional<std::string> motivo =
        falhou ? std::optional("Não terminou: " + item.estado.texto() + ". Toque em continuar.")
               : item.motivo;
    const bool pastaEmTexto = !item.pasta || textoValido(*item.pasta);
    const bool soltosEmTexto = std::all_of(item.soltos.begin(), item.soltos.end(), textoValido);
    JsonOrdenado registro;
    registro["nome"] = item.nome;
    if (item.pasta && pastaEmTexto) registro["pasta"] = item.pasta->string();
    registro["soltos"] = JsonOrdenado::array();
    if (soltosEmTexto) {
        for (const auto& solto : item.soltos)
            registro["soltos"].push_back(solto.string());
    }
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
    registro["id"] = item.id.toString(QUuid::WithoutBraces).toStdString();
    registro["backupNovo"] = item.backupNovo;
    if (!pastaEmTexto) registro["pastaEmBase64"] = emBase64(*item.pasta);
    if (!soltosEmTexto) {
        registro["soltosEmBase64"] = JsonOrdenado::array();
        for (const auto& solto : item.soltos)
            registro["soltosEmBase64"].push_back(emBase64(solto));
    }
    // "motivo" says only that the item did not finish: the row's own reason, such as the name the
    // service refused, comes back with it.
    if (falhou && item.motivo) registro["motivoDaFalha"] = *item.motivo;
    // The next launch finishes it rather than offer the upload again.
    if (item.excluindo) registro["excluindo"] = true;
    return registro;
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
    // The reason a failed item's row gave.
    std::optional<std::string> motivoDaFalha;
    bool soltosNaRaiz = false;
    // Absent in a record written before the item's id was saved: its journal is not known.
    std::optional<QUuid> id;
    bool backupNovo = false;
    bool excluindo = false;
    // What was sent, as an earlier form of the record kept it.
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

std::string deBase64(const nlohmann::json& valor) {
    const auto decodificado = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(texto(valor)), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado) throw FilaIlegivel{};
    return decodificado.decoded.toStdString();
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
    if (const auto* bytes = opcional(objeto, "pastaEmBase64")) guardado.pasta = deBase64(*bytes);
    if (const auto* bytes = opcional(objeto, "soltosEmBase64")) {
        if (!bytes->is_array()) throw FilaIlegivel{};
        guardado.soltos.clear();
        for (const auto& solto : *bytes)
            guardado.soltos.push_back(deBase64(solto));
    }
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
    guardado.motivoDaFalha = textoOpcional(objeto, "motivoDaFalha");
    if (const auto* raiz = opcional(objeto, "soltosNaRaiz"))
        guardado.soltosNaRaiz = booleano(*raiz);
    if (const auto id = textoOpcional(objeto, "id")) {
        const QUuid lido = QUuid::fromString(QString::fromStdString(*id));
        if (!lido.isNull()) guardado.id = lido;
    }
    if (const auto* novo = opcional(objeto, "backupNovo")) guardado.backupNovo = booleano(*novo);
    if (const auto* excluindo = opcional(objeto, "excluindo"))
        guardado.excluindo = booleano(*excluindo);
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

std::string textoDaFila(const Modelo::Itens& itens) {
    JsonOrdenado fila = JsonOrdenado::array();
    for (const auto& item : itens) {
        if (!item.estado.ativo() && item.estado.caso() != Estado::falhou) continue;
        fila.push_back(registroDe(item));
    }
    // The paths are text by now; any other text that is not UTF-8 (a name shown, a reason) keeps
    // its item, with replacement characters.
    return fila.dump(-1, ' ', false, JsonOrdenado::error_handler_t::replace);
}

}  // namespace

void Modelo::guardarFilaSeMudou() {
    if (retrato_) return;
    std::string texto = textoDaFila(itens_);
    if (texto == ultimaFilaGuardada_) return;
    // A text the disk refused waits for its retry.
    if (filaRecusada_ == texto) return;
    if (!Ajustes::padrao().definirDados(chaveDaFila, texto)) {
        filaRecusada_ = std::move(texto);
        filaNaoGravada();
        return;
    }
    ultimaFilaGuardada_ = std::move(texto);
    filaRecusada_.reset();
    if (!novaGravacaoDaFila_) return;
    // Written at last: the rows no longer say otherwise.
    novaGravacaoDaFila_.reset();
    filaNaoGravadaDita_ = false;
    alterarItens([](Itens& itens) {
        for (auto& item : itens) {
            if (item.motivo == motivoFilaNaoGravada) item.motivo.reset();
        }
    });
}

void Modelo::filaNaoGravada() {
    if (terminando_) return;
    // Tried again at the next change of what is saved, and in a while whatever happens.
    novaGravacaoDaFila_ = ambiente_.agenda.depois(esperaParaGravarAFila, [this] {
        filaRecusada_.reset();
        guardarFilaSeMudou();
    });
    // Each row that would not come back says so, unless it tells something else.
    alterarItens([](Itens& itens) {
        for (auto& item : itens) {
            const bool guardado = item.estado.ativo() || item.estado.caso() == Estado::falhou;
            if (guardado && !item.motivo) item.motivo = motivoFilaNaoGravada;
        }
    });
    if (filaNaoGravadaDita_) return;
    filaNaoGravadaDita_ = true;
    Registro::anotar("fila não gravada em " + Ajustes::padrao().arquivo().string());
    mostrarAviso("Não deu para gravar a fila", true);
}

std::filesystem::path Modelo::arquivoDoDiario() {
    return Ajustes::padrao().arquivo().parent_path() / "enviados.jsonl";
}

void Modelo::retomarFilaGuardada() {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto dados = Ajustes::padrao().dados(chaveDaFila);
    const auto guardados = dados ? lerFila(*dados) : std::optional(std::vector<Guardado>{});
    // Unreadable data stays, and the journal of what its items sent with it.
    if (!guardados) return;
    // Each item keeps its id, which names its record of what it sent; an id that is missing or
    // taken gets a new one.
    std::set<QUuid> ids;
    for (const auto& item : itens_)
        ids.insert(item.id);
    std::vector<QUuid> idsGuardados;
    std::set<QUuid> comBackup;
    for (const auto& guardado : *guardados) {
        const QUuid id =
            guardado.id && !ids.contains(*guardado.id) ? *guardado.id : QUuid::createUuid();
        ids.insert(id);
        idsGuardados.push_back(id);
        if (guardado.backup) comBackup.insert(id);
    }
    // Read off this thread: a large journal does not hold up the launch. What needs the records
    // (a run, a deletion) waits for the read.
    diario_.carregar(std::move(ids), std::move(comBackup));
    bool adotados = false;
    for (std::size_t n = 0; n < guardados->size(); ++n) {
        const auto& guardado = (*guardados)[n];
        // Without its id, what it sent is only what an earlier form of the record kept, if
        // anything.
        if (guardado.enviados || guardado.id != idsGuardados[n]) {
            diario_.adotar(idsGuardados[n], guardado.enviados.value_or(std::vector<std::string>{}));
            adotados = true;
        }
    }
    // On the disk before the queue is saved again without those records; only an earlier form
    // of the queue waits here.
    diario_.gravar();
    if (adotados) diario_.esperar();
    if (guardados->empty()) return;

    for (std::size_t n = 0; n < guardados->size(); ++n) {
        const auto& guardado = (*guardados)[n];
        ItemFila item;
        item.id = idsGuardados[n];
        item.nome = guardado.nome;
        if (guardado.pasta) item.pasta = std::filesystem::path(*guardado.pasta);
        for (const auto& solto : guardado.soltos)
            item.soltos.emplace_back(solto);
        item.cartao = guardado.cartao;
        item.dentroDe = guardado.dentroDe;
        item.soltosNaRaiz = guardado.soltosNaRaiz;
        item.backup = guardado.backup;
        item.backupNovo = guardado.backupNovo;
        item.volume = guardado.volume;
        item.motivo = guardado.motivoDaFalha ? guardado.motivoDaFalha : guardado.motivo;

        bool presente = false;
        if (!item.pasta) {
            presente = std::any_of(item.soltos.begin(), item.soltos.end(), existe);
        } else if (!item.volume) {
            presente = existe(*item.pasta);
        } else {
            presente = existe(*item.pasta) && ambiente_.volumes.uuid(*item.pasta) == item.volume;
        }
        if (guardado.excluindo) {
            // Its deletion goes on, whatever became of its source.
            item.estado = Estado::pausado;
            item.excluindo = true;
            item.motivo = motivoExcluindo;
        } else if (presente) {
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
    for (const auto& item : std::vector<ItemFila>(itens_)) {
        if (!item.excluindo) continue;
        if (const auto api = ambiente_.cliente()) {
            excluirDoServico(item, *api, true);
            continue;
        }
        // Without a client nothing is deleted, as for a deletion asked now.
        alterarItem(item.id, [](ItemFila& cancelado) {
            cancelado.estado = Estado::cancelado;
            cancelado.excluindo = false;
            cancelado.motivo.reset();
        });
        diario_.esquecer(item.id);
    }
    proximo();
}

}  // namespace FeskNotch
