// The panel's screen: what every change of screen does, and how clicks, keys, drags and the
// pointer move between screens.
#include <QThread>
#include <algorithm>

#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

constexpr double duracaoDaAbertura = 0.24;
constexpr double esperaDoFechamento = 3.0;
constexpr double esperaDoRetorno = 0.35;

// The screens that collapse by themselves once the pointer has left.
bool fechaSozinha(Tela tela) {
    return tela == Tela::salvar || tela == Tela::fila || tela == Tela::feito ||
           tela == Tela::busca || tela == Tela::ajustes;
}

}  // namespace

void Modelo::tela(Tela valor) {
    Q_ASSERT(QThread::currentThread() == thread());
    const Tela antes = tela_;
    emit telaVaiMudar(valor);
    tela_ = valor;
    emit alterouTela();
    emit mudou();
    if (tela_ == antes) return;
    if (antes == Tela::recolhido) abrindoAgora();
    if (tela_ == Tela::recolhido) dePassagem(false);
    telaMudou(antes);
    devolverMemoriaEmRepouso();
}

void Modelo::espiando(bool valor) {
    Q_ASSERT(QThread::currentThread() == thread());
    const bool antes = espiando_;
    emit espiandoVaiMudar(valor);
    espiando_ = valor;
    emit alterouEspiando();
    emit mudou();
    if (valor && !antes) abrindoAgora();
}

void Modelo::abrindoAgora() {
    if (retrato_) return;
    aberturaEm_ = ambiente_.agenda.agora();
    fimDaAbertura_.reset();
    abrindo(true);
    fimDaAbertura_ = ambiente_.agenda.depois(duracaoDaAbertura, [this] { abrindo(false); });
}

void Modelo::telaMudou(Tela de) {
    const Tela agora = tela_;
    if (agora != Tela::recolhido) espiando(false);
    bool semChave = false;
    if (agora == Tela::salvar && !temChave_) semChave = true;
    if (agora == Tela::busca) {
        erroBusca(std::nullopt);
        if (temChave_) {
            agendarBusca(true);
        } else {
            semChave = true;
        }
    }
    if (semChave) {
        tela(Tela::ajustes);
        return;
    }
    if (agora == Tela::ajustes) {
        servidorTexto(Ajustes::servidor());
        chaveTexto("");
        erroAjustes(std::nullopt);
    }
    if (eTelaDeNome(de) && !eTelaDeNome(agora) && !escolhendoPadrao_) pedidosDeNome_.clear();
    if (de == Tela::busca && agora != Tela::busca && escolhendoPadrao_ &&
        agora != voltarDoPadrao_) {
        pararDeEscolher();
        pedidosDeNome_.clear();
    }
}

void Modelo::pararDeEscolher() {
    escolhendoPadrao(false);
    // A pick for loose files left unanswered must not make the next pick of a default folder
    // one for loose files.
    escolhendoParaSoltos(false);
}

void Modelo::clicarRecolhido() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!temChave_) {
        tela(Tela::ajustes);
    } else {
        tela(enviando() ? Tela::fila : Tela::busca);
    }
}

void Modelo::recolher() {
    Q_ASSERT(QThread::currentThread() == thread());
    pararDeEscolher();
    if (eTelaDeNome(tela_)) pedidosDeNome_.clear();
    tela(Tela::recolhido);
}

void Modelo::esc() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (eTelaDeNome(tela_)) {
        cancelarNome();
    } else if (tela_ != Tela::busca) {
        tela(Tela::recolhido);
    } else if (!busca_.empty()) {
        busca("");
    } else if (escolhendoPadrao_) {
        pararDeEscolher();
        tela(voltarDoPadrao_);
    } else {
        tela(Tela::recolhido);
    }
}

void Modelo::moverSelecao(int delta) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (resultados_.empty()) return;
    const auto achado =
        std::find_if(resultados_.begin(), resultados_.end(),
                     [&](const FeskCore::DriveAPI::Backup& b) { return b.id == selecionado_; });
    const long posicao = achado == resultados_.end() ? -1 : achado - resultados_.begin();
    const long ultima = static_cast<long>(resultados_.size()) - 1;
    selecionado(resultados_[std::clamp(posicao + delta, 0L, ultima)].id);
}

void Modelo::alternarAjustes() {
    Q_ASSERT(QThread::currentThread() == thread());
    pararDeEscolher();
    if (tela_ != Tela::ajustes) {
        tela(Tela::ajustes);
    } else if (enviando()) {
        tela(Tela::fila);
    } else {
        tela(temChave_ ? Tela::busca : Tela::recolhido);
    }
}

void Modelo::mouseNoNotch(bool dentro) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!dentro) {
        fecharSozinhoDepois();
        return;
    }
    fechamentoSozinho_.reset();
    if (tela_ != Tela::recolhido) return;
    if (temChave_ && busca_.empty()) agendarBusca(true);
    dePassagem(true);
    clicarRecolhido();
}

void Modelo::mexeuNoPainel() {
    Q_ASSERT(QThread::currentThread() == thread());
    dePassagem(false);
}

void Modelo::fecharSozinhoDepois() {
    Q_ASSERT(QThread::currentThread() == thread());
    fechamentoSozinho_.reset();
    if (tela_ == Tela::recolhido) return;
    fechamentoSozinho_ = ambiente_.agenda.depois(esperaDoFechamento, [this] {
        // A search text keeps open only a panel the user came to: one opened in passing holds
        // no keyboard and would stay in the way.
        if (fechaSozinha(tela_) && (busca_.empty() || dePassagem_) && !escolhendoPadrao_ &&
            !restaurando() && ambiente_.podeRecolher()) {
            recolher();
        }
    });
}

void Modelo::comecouArrastar(int n) {
    Q_ASSERT(QThread::currentThread() == thread());
    const Tela antes = tela_;
    arrastando(n);
    if (antes == Tela::soltar) return;
    telaAntesDoSoltar_ = tela_ == Tela::nome ? Tela::recolhido : tela_;
    tela(Tela::soltar);
}

void Modelo::terminouArrastar() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (tela_ != Tela::soltar) return;
    retornoDoArrasto_ = ambiente_.agenda.depois(esperaDoRetorno, [this] {
        if (tela_ == Tela::soltar) tela(telaAntesDoSoltar_);
    });
}

}  // namespace FeskNotch
