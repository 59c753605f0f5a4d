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
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

using Estado = ItemFila::Estado;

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
        excluirDoServico(exclusao.copia, exclusao.api, true);
    proximo();
}

void Modelo::fecharRegistro(const QUuid& id) {
    // Every confirmation of the run came in before its end.
    const auto n = indice(id);
    // An item no longer in the queue is done with, as a finished one.
    const ItemFila* item = n ? &itens_[*n] : nullptr;
    const bool guardado = item && (item->estado.ativo() || item->estado.caso() == Estado::falhou);
    const bool cancelado = item && item->estado.caso() == Estado::cancelado;
    if (guardado || cancelado) {
        diario_.terminarEnvio(id);
    } else if (!protegendo_.contains(id)) {
        diario_.esquecer(id);
    }
    if (cancelado) {
        ItemFila copia = *item;
        limparCancelado(copia);
    } else if (!guardado) {
        abertos_.erase(id);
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
    if (!n || itens_[*n].excluindo) return;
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
    if (!n || itens_[*n].excluindo) return;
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
    const auto n = indice(id);
    if (!n) return;
    ItemFila copia = itens_[*n];
    alterarItem(id, [](ItemFila& item) { item.estado = Estado::cancelado; });
    if (tarefaDoItem_ == id) {
        // Its run's end reports what the run left.
        tarefa_.request_stop();
    } else if (copia.estado.caso() != Estado::cancelado) {
        limparCancelado(copia);
    }
    proximo();
}

void Modelo::confirmarCancelar(const QUuid& id, bool excluir) {
    Q_ASSERT(QThread::currentThread() == thread());
    cancelando(std::nullopt);
    const auto n = indice(id);
    if (!n || itens_[*n].excluindo) return;
    ItemFila copia = itens_[*n];
    auto api = excluir && copia.backup ? ambiente_.cliente() : std::nullopt;
    if (!api) {
        cancelar(id);
        return;
    }
    // The item stays, stopped and out of reach of its controls, until the service has answered:
    // it is cancelled once nothing it added stays, and otherwise its row says what did. The
    // saved queue keeps the deletion under way, which the next launch takes up.
    alterarItem(id, [](ItemFila& item) {
        if (item.estado.interrompivel()) item.estado = Estado::pausado;
        item.excluindo = true;
        item.motivo = motivoExcluindo;
    });
    if (tarefaDoItem_ == id) {
        tarefa_.request_stop();
        // A part still in flight could land after the deletion and stay on the service; and
        // what the upload still confirms belongs in the deletion.
        exclusoesPendentes_.push_back({std::move(copia), std::move(*api)});
    } else {
        excluirDoServico(copia, *api, true);
    }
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
