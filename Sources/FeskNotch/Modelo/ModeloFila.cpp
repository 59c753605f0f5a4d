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
// Why a deletion did not happen when nothing records what the item sent.
constexpr const char* semRegistro = "sem registro do que foi enviado";
// What a deletion may have left when the record of what the item sent may lack the end of a run:
// one a crash cut short, or a server check that a pause or a cancel cut short.
constexpr const char* textoTalvezFicou =
    "o que subiu pouco antes de o envio parar pode ter ficado no fesk.drive";

// What a deletion did: the count the service answered, absent when nothing was asked; incomplete
// when the record may lack files the item sent.
struct Exclusao {
    std::optional<std::int64_t> excluidos;
    bool incompleta = false;
};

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
    const ItemFila copia = itens_[*indice(id)];
    auto api = excluir && copia.backup ? ambiente_.cliente() : std::nullopt;
    if (api && !copia.backupNovo && diario_.desconhecido(id)) {
        // Nothing records what it sent, in part or at all: guessing could delete files that
        // other uploads stored. Nothing is deleted and nothing cancelled: the row stays, stopped
        // by the question, and says why (a cancelled last row would vanish).
        Registro::anotar("cancelar " + copia.nome + ": não excluiu (" + semRegistro + ")");
        alterarItem(id, [](ItemFila& item) { item.motivo = motivoSemRegistro; });
        avisar("Não deu para excluir", copia.rotulo() + textoContinua);
        return;
    }
    // Whether the upload still runs is read before cancelar, which may start the next one.
    const bool enviando = tarefaDoItem_ == id;
    cancelar(id);
    if (!api) {
        if (!enviando) diario_.esquecer(id);
        return;
    }
    if (enviando) {
        // A part still in flight could land after the deletion and stay on the service; and
        // what the upload still confirms belongs in the deletion.
        exclusoesPendentes_.push_back({copia, std::move(*api)});
    } else {
        excluirDoServico(copia, *api);
    }
}

void Modelo::excluirDoServico(const ItemFila& copia, const FeskCore::DriveAPI& api) {
    const std::string falhou = "cancelar " + copia.nome + ": não excluiu (";
    trabalhos_.iniciar(
        std::stop_token(),
        // The log lines are written by the job, so they are kept even when the model is gone.
        [api, diario = &diario_, id = copia.id, pasta = *copia.backup, tudo = copia.backupNovo,
         nome = copia.nome, falhou] {
            const auto registro = diario->registro(id);
            diario->esquecer(id);
            // A folder made for this item goes whole, whatever is known of what it sent.
            Exclusao exclusao{.incompleta = registro.incompleto && !tudo};
            if (registro.caminhos.empty() && !tudo) {
                // Nothing to ask for: an empty request would delete nothing and claim success.
                if (exclusao.incompleta) Registro::anotar(falhou + semRegistro + ")");
                return exclusao;
            }
            try {
                exclusao.excluidos = api.descartar(pasta, registro.caminhos, tudo);
            } catch (const std::exception& erro) {
                Registro::anotar(falhou + erro.what() + ")");
                throw;
            }
            Registro::anotar("cancelado e excluído do fesk.drive: " + nome + " (" +
                             std::to_string(*exclusao.excluidos) + " arquivos)");
            if (exclusao.incompleta) Registro::anotar("cancelar " + nome + ": " + textoTalvezFicou);
            return exclusao;
        },
        [this, rotulo = copia.rotulo()](Saida<Exclusao> saida) {
            if (saida.erro || (saida.valor->incompleta && !saida.valor->excluidos)) {
                avisar("Não deu para excluir", rotulo + textoContinua);
            } else if (saida.valor->incompleta) {
                mostrarAviso("Excluído em parte");
                avisar("Não deu para excluir tudo",
                       rotulo + ": " + textoTalvezFicou + ". Exclua pelo painel, se quiser.");
            } else if (saida.valor->excluidos) {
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
