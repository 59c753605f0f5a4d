// The queue's dispatcher, its end, and the controls of one queue row.
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Modelo/PlanoDeExclusao.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

using Estado = ItemFila::Estado;

// Follows the row's label in the notification of a deletion that did not happen.
constexpr const char* textoContinua = " continua no fesk.drive. Exclua pelo painel, se quiser.";
// Ends the reason of a row whose deletion left something.
constexpr const char* excluaPeloPainel = ". Exclua pelo painel, se quiser.";
// Why a deletion did not happen: nothing records what the item sent; nothing records what its
// backup held before it; its source is gone, and what its record names cannot be checked.
constexpr const char* semRegistro = "sem registro do que foi enviado";
constexpr const char* semAnteriores = "sem registro do que o backup já tinha";
constexpr const char* semOrigem = "sem a origem, não dá para conferir o que foi enviado";
// What a deletion may have left when a server check that a pause or a cancel cut short may still
// complete a file.
constexpr const char* textoTalvezFicou =
    "o que subiu pouco antes de o envio parar pode ter ficado no fesk.drive";
// The most paths one deletion request carries: the service refuses longer lists.
constexpr std::size_t caminhosPorDescarte = 10000;

// "ficou 1 arquivo" + `um`, or "ficaram <n> arquivos" + `varios`.
std::string ficaram(std::size_t quantos, const std::string& um, const std::string& varios) {
    if (quantos == 1) return "ficou 1 arquivo" + um;
    return "ficaram " + FeskCore::Formato::numero(static_cast<std::int64_t>(quantos)) +
           " arquivos" + varios;
}

std::string juntas(const std::vector<std::string>& partes) {
    std::string texto;
    for (const auto& parte : partes) {
        if (!texto.empty()) texto += "; ";
        texto += parte;
    }
    return texto;
}

// How the deletion of a cancelled item ended.
struct Desfecho {
    // Nothing the item sent is on record: nothing was asked, and nothing stays.
    bool nada = false;
    // Why nothing was asked of the service.
    std::optional<std::string> impedimento;
    // The service deleted something.
    bool pediu = false;
    // What stayed, and why; empty when everything the item added is gone.
    std::vector<std::string> ficou;
};

// Deletes from the service what the item added, on a job; writes its log lines, so that they are
// kept even when the model is gone. The record is dropped once nothing the item added stays.
Desfecho excluir(const FeskCore::DriveAPI& api, DiarioDeEnviados& diario, const ItemFila& item,
                 bool comOrigem) {
    const auto naoExcluiu = [&](std::string motivo, const std::string& paraORegistro = {}) {
        Registro::anotar("cancelar " + item.nome + ": não excluiu (" +
                         (paraORegistro.empty() ? motivo : paraORegistro) + ")");
        return Desfecho{.impedimento = std::move(motivo)};
    };
    const auto registro = diario.registro(item.id);
    const auto& enviados = *registro.enviados;
    const bool semEnvios = enviados.empty() && !registro.incompleto;
    // A folder made for the item is looked at all the same: it may go whole.
    if (!item.backupNovo) {
        if (semEnvios) {
            diario.esquecer(item.id);
            return {.nada = true};
        }
        if (enviados.empty()) return naoExcluiu(semRegistro);
        if (!registro.desdeOInicio) return naoExcluiu(semAnteriores);
    }
    Desfecho desfecho;
    const std::string& pasta = *item.backup;
    std::optional<PlanoDeExclusao> plano;
    std::size_t pedidos = 0;
    try {
        const auto prontos = PlanoDeExclusao::prontosDe(api.inventario(pasta, item.prefixo()));
        std::optional<PlanoDeExclusao::Lista> lista;
        if (comOrigem) lista = PlanoDeExclusao::Lista::de(item);
        plano =
            PlanoDeExclusao::fazer(registro, lista ? &*lista : nullptr, prontos, item.backupNovo);
        if (!plano->tudo && enviados.empty() && registro.incompleto) return naoExcluiu(semRegistro);
        if (!plano->tudo && !lista) return naoExcluiu(semOrigem);
        if (lista && plano->ignorados > 0) {
            Registro::anotar("cancelar " + item.nome + ": " + std::to_string(plano->ignorados) +
                             " caminhos do registro fora da lista do item, não excluídos");
        }
        std::int64_t excluidos = 0;
        try {
            if (plano->tudo) {
                excluidos = api.descartar(pasta, {}, true);
                desfecho.pediu = true;
            }
            while (pedidos < plano->caminhos.size()) {
                const auto inicio = plano->caminhos.begin() + static_cast<std::ptrdiff_t>(pedidos);
                const std::size_t quantos =
                    std::min(caminhosPorDescarte, plano->caminhos.size() - pedidos);
                excluidos += api.descartar(
                    pasta,
                    std::vector<std::string>(inicio, inicio + static_cast<std::ptrdiff_t>(quantos)),
                    false);
                pedidos += quantos;
                desfecho.pediu = true;
            }
        } catch (const FeskCore::Cancelado&) {
            throw;
        } catch (const std::exception& erro) {
            if (!desfecho.pediu) throw;
            const std::string porque = std::string(" (") + erro.what() + ")";
            desfecho.ficou.push_back(ficaram(plano->caminhos.size() - pedidos, porque, porque));
        }
        if (desfecho.pediu) {
            Registro::anotar("cancelado e excluído do fesk.drive: " + item.nome + " (" +
                             std::to_string(excluidos) + " arquivos)");
        }
    } catch (const FeskCore::Cancelado&) {
        throw;
    } catch (const std::exception& erro) {
        return naoExcluiu(erro.what(), FeskCore::ErroDrive::paraORegistro(erro));
    }
    if (plano->anteriores > 0) {
        desfecho.ficou.push_back(ficaram(plano->anteriores,
                                         " que já tinha versão anterior no backup",
                                         " que já tinham versão anterior no backup"));
    }
    if (plano->semRegistro > 0) {
        desfecho.ficou.push_back(
            ficaram(plano->semRegistro, " que o registro não tem", " que o registro não tem"));
    }
    if (plano->foraDaLista > 0) {
        desfecho.ficou.push_back(ficaram(plano->foraDaLista, " do registro que não está na origem",
                                         " do registro que não estão na origem"));
    }
    // What completed before the inventory is counted above; a folder deleted whole takes along
    // whatever completes late.
    if (registro.talvez && !plano->tudo) desfecho.ficou.push_back(textoTalvezFicou);
    for (const auto& parte : desfecho.ficou)
        Registro::anotar("cancelar " + item.nome + ": " + parte);
    if (desfecho.ficou.empty()) {
        diario.esquecer(item.id);
        desfecho.nada = !desfecho.pediu;
    }
    return desfecho;
}

}  // namespace

void Modelo::proximo() {
    Q_ASSERT(QThread::currentThread() == thread());
    ligarRelogio();
    if (tarefaDoItem_) return;
    const auto esperando = [](const ItemFila& item) {
        return item.estado.caso() == Estado::esperando;
    };
    if (redeCara_ && opcoes_.pausarEmRedeCara &&
        std::any_of(itens_.begin(), itens_.end(), esperando)) {
        atividade_.reset();
        return;
    }
    if (semRede_ || dormindo_) {
        atividade_.reset();
        return;
    }
    if (servidorForaAte_ && *servidorForaAte_ > ambiente_.agenda.agora()) return;
    servidorForaAte(std::nullopt);

    const auto escolhido = std::find_if(itens_.begin(), itens_.end(), esperando);
    if (escolhido == itens_.end()) {
        atividade_.reset();
        filaParou();
        return;
    }
    const auto api = ambiente_.cliente();
    if (!api) {
        atividade_.reset();
        filaParou();
        return;
    }
    if (opcoes_.manterAcordado && !atividade_) {
        atividade_ = ambiente_.energia.manterAcordado(motivoDaAtividade);
    }
    if (!inicioDaFila_) inicioDaFila_ = ambiente_.agenda.agora();

    const QUuid id = escolhido->id;
    alterarItem(id, [](ItemFila& item) { item.estado = Estado::preparando; });
    tarefaDoItem_ = id;
    tarefa_ = std::stop_source();
    // Started from the event loop, as a task would be: the caller finishes first, and nothing
    // runs once the model is gone.
    QMetaObject::invokeMethod(
        this, [this, item = itens_[*indice(id)], api = *api] { enviar(item, api); },
        Qt::QueuedConnection);
}

void Modelo::terminouEnvio() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (tarefaDoItem_) fecharRegistro(*tarefaDoItem_);
    tarefaDoItem_.reset();
    andamentoAtual_.reset();
    // Only the running item's deletions wait, so all of them waited for this end.
    for (const auto& exclusao : std::exchange(exclusoesPendentes_, {}))
        excluirDoServico(exclusao.copia, exclusao.api);
    proximo();
}

void Modelo::fecharRegistro(const QUuid& id) {
    // Every confirmation of the run came in before its end.
    const auto n = indice(id);
    const bool guardado =
        n && (itens_[*n].estado.ativo() || itens_[*n].estado.caso() == Estado::falhou);
    const bool excluindo =
        std::any_of(exclusoesPendentes_.begin(), exclusoesPendentes_.end(),
                    [&](const ExclusaoPendente& exclusao) { return exclusao.copia.id == id; });
    if (guardado || excluindo) {
        diario_.terminarEnvio(id);
    } else {
        diario_.esquecer(id);
    }
}

void Modelo::registroNaoGravado(const QUuid& id) {
    const auto n = indice(id);
    if (!n) return;
    Registro::anotar("envio " + itens_[*n].nome + ": registro do envio não gravado em " +
                     arquivoDoDiario().string());
    alterarItem(id, [](ItemFila& item) { item.motivo = motivoRegistroNaoGravado; });
}

void Modelo::filaParou() {
    if (tarefaDoItem_ || itens_.empty()) return;
    const bool ficaNaFila = std::any_of(itens_.begin(), itens_.end(), [](const ItemFila& item) {
        return item.estado.ativo() || item.estado.caso() == Estado::falhou;
    });
    if (ficaNaFila) return;

    std::vector<ItemFila> concluidos;
    std::copy_if(itens_.begin(), itens_.end(), std::back_inserter(concluidos),
                 [](const ItemFila& item) { return item.estado.caso() == Estado::concluido; });
    const double duracao = inicioDaFila_ ? ambiente_.agenda.agora() - *inicioDaFila_ : 0;
    inicioDaFila_.reset();
    alterarItens([](Itens& itens) { itens.clear(); });

    if (concluidos.empty()) {
        if (tela_ == Tela::fila) tela(Tela::recolhido);
        return;
    }

    const auto n = concluidos.size();
    std::int64_t arquivos = 0;
    std::map<std::string, std::int64_t> pulados;
    for (const auto& item : concluidos) {
        arquivos += item.arquivosTotal;
        for (const auto& [motivo, quantos] : item.pulados)
            pulados[motivo] += quantos;
    }
    feitoTitulo(n == 1 ? concluidos.front().rotulo() + " salvo e conferido"
                       : std::to_string(n) + " pastas salvas e conferidas");
    std::string texto = arquivos == 1
                            ? "O arquivo bate"
                            : "Os " + FeskCore::Formato::numero(arquivos) + " arquivos batem";
    texto += " com o código e já ";
    texto += arquivos == 1 ? "pode ser restaurado" : "podem ser restaurados";
    texto += ". Levou " + FeskCore::Formato::duracao(duracao) + ".";
    if (!pulados.empty()) {
        // The map keeps the reasons in byte order, which for UTF-8 is the order of the scalars.
        std::string lista;
        for (const auto& [motivo, quantos] : pulados) {
            if (!lista.empty()) lista += ", ";
            lista += FeskCore::Formato::numero(quantos) + " " + motivo;
        }
        texto += " Ficaram de fora: " + lista + ".";
    }
    const bool cartao = std::any_of(concluidos.begin(), concluidos.end(),
                                    [](const ItemFila& item) { return item.cartao; });
    if (cartao && cartaoEjetado_) texto += " O cartão foi ejetado.";
    feitoTexto(std::move(texto));
    feitoBackup(n == 1 ? std::optional(concluidos.front().nome) : std::nullopt);
    cartaoEjetado_ = false;

    avisar(feitoTitulo_, feitoTexto_);
    if (tela_ == Tela::fila) {
        tela(Tela::feito);
    } else {
        mostrarAviso("Enviado");
    }
}

void Modelo::pausarOuContinuar(const QUuid& id) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto n = indice(id);
    if (!n || excluindo_.contains(id)) return;
    const Estado estado = itens_[*n].estado;
    if (estado.interrompivel()) {
        alterarItem(id, [](ItemFila& item) { item.estado = Estado::pausado; });
        if (tarefaDoItem_ == id) tarefa_.request_stop();
    } else if (estado.caso() == Estado::pausado || estado.caso() == Estado::falhou) {
        alterarItem(id, [](ItemFila& item) {
            item.estado = Estado::esperando;
            item.motivo.reset();
        });
    }
    proximo();
}

void Modelo::pedirCancelar(const QUuid& id) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto n = indice(id);
    if (!n || excluindo_.contains(id)) return;
    if (!itens_[*n].backup) {
        cancelar(id);
        return;
    }
    if (itens_[*n].estado.interrompivel()) {
        alterarItem(id, [](ItemFila& item) { item.estado = Estado::pausado; });
        if (tarefaDoItem_ == id) tarefa_.request_stop();
    }
    cancelando(id);
}

void Modelo::cancelar(const QUuid& id) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!alterarItem(id, [](ItemFila& item) { item.estado = Estado::cancelado; })) return;
    if (tarefaDoItem_ == id) tarefa_.request_stop();
    proximo();
}

void Modelo::confirmarCancelar(const QUuid& id, bool excluir) {
    Q_ASSERT(QThread::currentThread() == thread());
    cancelando(std::nullopt);
    if (!indice(id) || excluindo_.contains(id)) return;
    ItemFila copia = itens_[*indice(id)];
    auto api = excluir && copia.backup ? ambiente_.cliente() : std::nullopt;
    const bool enviando = tarefaDoItem_ == id;
    if (!api) {
        // Read before cancelar, which may start the next upload.
        cancelar(id);
        if (!enviando) diario_.esquecer(id);
        return;
    }
    // The item stays, stopped and out of reach of its controls, until the service has answered:
    // it is cancelled once nothing it added stays, and otherwise its row says what did.
    excluindo_.insert(id);
    alterarItem(id, [](ItemFila& item) {
        if (item.estado.interrompivel()) item.estado = Estado::pausado;
    });
    if (enviando) {
        tarefa_.request_stop();
        // A part still in flight could land after the deletion and stay on the service; and
        // what the upload still confirms belongs in the deletion.
        exclusoesPendentes_.push_back({std::move(copia), std::move(*api)});
    } else {
        excluirDoServico(copia, *api);
    }
}

void Modelo::excluirDoServico(const ItemFila& copia, const FeskCore::DriveAPI& api) {
    const bool comOrigem = copia.pasta
                               ? !origemSumiu(copia)
                               : std::any_of(copia.soltos.begin(), copia.soltos.end(),
                                             [](const std::filesystem::path& solto) {
                                                 std::error_code erro;
                                                 return std::filesystem::exists(solto, erro);
                                             });
    trabalhos_.iniciar(
        std::stop_token(),
        [api, diario = &diario_, copia, comOrigem] {
            return excluir(api, *diario, copia, comOrigem);
        },
        [this, copia](Saida<Desfecho> saida) {
            excluindo_.erase(copia.id);
            const std::string rotulo = copia.rotulo();
            Desfecho desfecho;
            if (saida.erro) {
                desfecho.impedimento = saida.textoDoErro();
            } else {
                desfecho = std::move(*saida.valor);
            }
            const bool tudoSaiu = !desfecho.impedimento && desfecho.ficou.empty();
            if (tudoSaiu) cancelar(copia.id);
            if (desfecho.nada) return;
            // The row keeps an item whose deletion left something, and says what and why.
            if (!desfecho.pediu) {
                manterNaFila(copia.id, "Não deu para excluir: " +
                                           desfecho.impedimento.value_or(juntas(desfecho.ficou)) +
                                           excluaPeloPainel);
                mostrarAviso("Não deu para excluir", true);
                avisar("Não deu para excluir", rotulo + textoContinua);
            } else if (!desfecho.ficou.empty()) {
                const std::string ficou = juntas(desfecho.ficou);
                manterNaFila(copia.id, "Excluído em parte: " + ficou + excluaPeloPainel);
                mostrarAviso("Excluído em parte", true);
                avisar("Não deu para excluir tudo", rotulo + ": " + ficou + excluaPeloPainel);
            } else {
                mostrarAviso("Excluído");
            }
        });
}

void Modelo::manterNaFila(const QUuid& id, std::string motivo) {
    alterarItem(id, [&](ItemFila& item) {
        item.estado = Estado::pausado;
        item.motivo = std::move(motivo);
    });
}

void Modelo::tirarDaLista(const QUuid& id) {
    Q_ASSERT(QThread::currentThread() == thread());
    alterarItens([&](Itens& itens) {
        std::erase_if(itens, [&](const ItemFila& item) {
            return item.id == id && item.estado.caso() == Estado::cancelado;
        });
    });
    if (itens_.empty() && tela_ == Tela::fila) tela(Tela::recolhido);
}

void Modelo::mostrarAviso(const std::string& texto, bool falha) {
    Q_ASSERT(QThread::currentThread() == thread());
    // Before the text, whose signal the views read it on.
    avisoDeFalha_ = falha;
    aviso(texto);
    // Replacing the mark cancels the older notice's end.
    avisoTarefa_ = ambiente_.agenda.depois(4, [this] { aviso(std::nullopt); });
}

void Modelo::avisar(const std::string& titulo, const std::string& texto) {
    if (!opcoes_.avisarAoTerminar || retrato_) return;
    ambiente_.notificacoes.postar(titulo, texto);
}

}  // namespace FeskNotch
