// The queue's dispatcher, its end, and the controls of one queue row.
#include <QThread>
#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

using Estado = ItemFila::Estado;

// Follows the row's label in the notification of a deletion that did not happen.
constexpr const char* textoContinua = " continua no fesk.drive. Exclua pelo painel, se quiser.";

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
    tarefaDoItem_.reset();
    andamentoAtual_.reset();
    // Every confirmation of the upload came in before its end.
    guardarEnviados();
    // Only the running item's deletions wait, so all of them waited for this end.
    for (const auto& exclusao : std::exchange(exclusoesPendentes_, {}))
        excluirDoServico(exclusao.copia, exclusao.api);
    proximo();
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
    if (!n) return;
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
    if (!n) return;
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
    if (!indice(id)) return;
    // The copy takes what the item sent up to now; what its upload still confirms joins it later.
    juntarEnviados();
    const ItemFila copia = itens_[*indice(id)];
    auto api = excluir && copia.backup ? ambiente_.cliente() : std::nullopt;
    if (api && !copia.enviados && !copia.backupNovo) {
        // Restored from a saved queue that did not record what was sent: guessing could delete
        // files that other uploads stored. Nothing is deleted and nothing cancelled: the row
        // stays, stopped by the question, and says why (a cancelled last row would vanish).
        Registro::anotar("cancelar " + copia.nome +
                         ": não excluiu (sem registro do que foi enviado)");
        alterarItem(id, [](ItemFila& item) { item.motivo = motivoSemRegistro; });
        avisar("Não deu para excluir", copia.rotulo() + textoContinua);
        return;
    }
    // Whether the upload still runs is read before cancelar, which may start the next one.
    const bool enviando = tarefaDoItem_ == id;
    cancelar(id);
    if (!api) return;
    if (enviando) {
        // A part still in flight could land after the deletion and stay on the service.
        exclusoesPendentes_.push_back({copia, std::move(*api)});
    } else {
        excluirDoServico(copia, *api);
    }
}

void Modelo::excluirDoServico(const ItemFila& copia, const FeskCore::DriveAPI& api) {
    const std::string falhou = "cancelar " + copia.nome + ": não excluiu (";
    const std::string continua = copia.rotulo() + textoContinua;
    // A folder made for this item goes as a whole, whatever is known of what it sent.
    const auto caminhos =
        copia.enviados ? copia.enviados : std::make_shared<const std::vector<std::string>>();
    trabalhos_.iniciar(
        std::stop_token(),
        // The log line is written by the job, so it is kept even when the model is gone.
        [api, pasta = *copia.backup, caminhos, tudo = copia.backupNovo, nome = copia.nome, falhou] {
            try {
                const auto excluidos = api.descartar(pasta, *caminhos, tudo);
                Registro::anotar("cancelado e excluído do fesk.drive: " + nome + " (" +
                                 std::to_string(excluidos) + " arquivos)");
                return excluidos;
            } catch (const std::exception& erro) {
                Registro::anotar(falhou + erro.what() + ")");
                throw;
            }
        },
        [this, continua](Saida<std::int64_t> saida) {
            if (saida.erro) {
                avisar("Não deu para excluir", continua);
            } else {
                mostrarAviso("Excluído");
            }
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

void Modelo::mostrarAviso(const std::string& texto) {
    Q_ASSERT(QThread::currentThread() == thread());
    aviso(texto);
    // Replacing the mark cancels the older notice's end.
    avisoTarefa_ = ambiente_.agenda.depois(4, [this] { aviso(std::nullopt); });
}

void Modelo::avisar(const std::string& titulo, const std::string& texto) {
    if (!opcoes_.avisarAoTerminar || retrato_) return;
    ambiente_.notificacoes.postar(titulo, texto);
}

}  // namespace FeskNotch
