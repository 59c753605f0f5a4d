// The user's options and the environment: network, sleep and wake.
#include <QPointer>
#include <QThread>
#include <utility>

#include "FeskNotch/Modelo/CorDestaque.h"
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

void Modelo::opcoes(Ajustes::Opcoes valor) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (valor == opcoes_) return;
    Ajustes::Opcoes antes = std::exchange(opcoes_, std::move(valor));
    emit alterouOpcoes();
    emit mudou();
    Ajustes::opcoes(opcoes_);
    aplicarOpcoes(antes);
}

void Modelo::aplicarOpcoes(const std::optional<Ajustes::Opcoes>& antes) {
    Q_ASSERT(QThread::currentThread() == thread());
    CorDestaque::atual = CorDestaque::deValor(opcoes_.cor.value_or("")).value_or(CorDestaque::azul);

    // Only a switch-on by the user can be refused: at launch the notification service may not
    // be on the bus yet, which says nothing about a refusal.
    const bool acabouDeLigar = antes && !antes->avisarAoTerminar && opcoes_.avisarAoTerminar;
    if (acabouDeLigar && !retrato_) {
        ambiente_.notificacoes.pedirPermissao([modelo = QPointer(this)](bool concedida) {
            if (concedida || !modelo || !modelo->opcoes_.avisarAoTerminar) return;
            auto novas = modelo->opcoes_;
            novas.avisarAoTerminar = false;
            modelo->opcoes(novas);
            modelo->mostrarAviso("Sem permissão");
        });
    }

    if (opcoes_.manterAcordado && tarefaDoItem_ && !atividade_) {
        atividade_ = ambiente_.energia.manterAcordado(motivoDaAtividade);
    } else if (!opcoes_.manterAcordado) {
        atividade_.reset();
    }

    if (antes) {
        if (antes->pausarEmRedeCara && !opcoes_.pausarEmRedeCara) {
            proximo();
        } else if (!antes->pausarEmRedeCara && opcoes_.pausarEmRedeCara && redeCara_ &&
                   tarefaDoItem_) {
            pararParaEsperar();
            mostrarAviso("Pausado");
        }
    }

    if (monitoresLigados_ || retrato_) return;
    monitoresLigados_ = true;
    // Connected with the model as context: nothing reaches it once it is gone.
    connect(&ambiente_.rede, &Rede::mudou, this, [this](bool cara, bool online) {
        redeMudou(cara);
        conexaoMudou(online);
    });
    connect(&ambiente_.energia, &Energia::vaiDormir, this, [this] {
        dormindo(true);
        pararParaEsperar();
    });
    connect(&ambiente_.energia, &Energia::acordou, this, [this] {
        dormindo(false);
        proximo();
    });
    ambiente_.rede.iniciar();
}

void Modelo::redeMudou(bool cara) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (cara == redeCara_) return;
    redeCara(cara);
    if (!cara) {
        proximo();
    } else if (opcoes_.pausarEmRedeCara && tarefaDoItem_) {
        pararParaEsperar();
        mostrarAviso("Pausado");
    }
}

void Modelo::conexaoMudou(bool online) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (semRede_ == !online) return;
    semRede(!online);
    if (!online) {
        pararParaEsperar();
    } else {
        servidorForaAte(std::nullopt);
        proximo();
    }
}

void Modelo::pararParaEsperar() {
    if (!tarefaDoItem_) return;
    if (!alterarItem(*tarefaDoItem_,
                     [](ItemFila& item) { item.estado = ItemFila::Estado::esperando; })) {
        return;
    }
    tarefa_.request_stop();
}

}  // namespace FeskNotch
