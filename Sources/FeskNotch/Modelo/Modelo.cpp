#include "FeskNotch/Modelo/Modelo.h"

#include <malloc.h>

#include <QThread>
#include <algorithm>

namespace FeskNotch {

Modelo::Modelo(Geometria& geometria, Ambiente ambiente, QObject* parent)
    : QObject(parent), geometria_(geometria), ambiente_(std::move(ambiente)) {
    servidorTexto_ = Ajustes::servidor();
    email_ = Ajustes::padrao().texto("email");
    pastaPadrao_ = Ajustes::pastaPadrao();
    opcoes_ = Ajustes::opcoes();
    versaoPronta_ = ambiente_.atualizacoes.versaoPronta();
    // Read on this thread: the application empties the caches before it builds its model, so only
    // a model built otherwise finds a file here.
    if (auto guardado = lerIndiceGuardado()) {
        indice_ = std::make_shared<const FeskCore::BuscaLocal::IndicePreparado>(
            std::make_shared<const FeskCore::DriveAPI::Indice>(std::move(*guardado)));
    }
    donoDoIndiceAtual_ = donoDoIndice();
    miniaturas_ = std::make_shared<FeskCore::FilaDeMiniaturas>(trabalhos_.encerramento());
}

Modelo::~Modelo() {
    // The journal's notices go through the jobs' hand-off, which goes before the journal.
    diario_.calar();
    // Every upload job ends before the journal closes their runs, complete.
    trabalhos_.encerrar();
    terminando_ = true;
    // A folder the service made that its item did not hear of: the next launch asks for it
    // rather than for a twin.
    bool ouvida = false;
    for (const auto& [id, pasta] : pastasRespondidas_->todas()) {
        const auto n = indice(id);
        if (!n || itens_[*n].backup) continue;
        itens_[*n].backup = pasta.id;
        itens_[*n].backupNovo = pasta.nova;
        ouvida = true;
    }
    if (ouvida) guardarFilaSeMudou();
}

bool Modelo::enviando() const {
    return std::any_of(itens_.begin(), itens_.end(),
                       [](const ItemFila& item) { return item.estado.ativo(); });
}

bool Modelo::restaurando() const {
    return std::any_of(restauros_.begin(), restauros_.end(),
                       [](const Restauracao& linha) { return !linha.terminou; });
}

bool Modelo::soPausados() const {
    return enviando() && !restaurando() &&
           std::none_of(itens_.begin(), itens_.end(), [](const ItemFila& item) {
               return item.estado.ativo() && item.estado.caso() != ItemFila::Estado::pausado;
           });
}

std::int64_t Modelo::totalGeral() const {
    std::int64_t soma = 0;
    for (const auto& item : itens_) {
        if (item.estado != ItemFila::Estado::cancelado) soma += item.total;
    }
    for (const auto& linha : restauros_) {
        if (!linha.terminou) soma += linha.total;
    }
    return soma;
}

std::int64_t Modelo::feitoGeral() const {
    std::int64_t soma = 0;
    for (const auto& item : itens_) {
        if (item.estado != ItemFila::Estado::cancelado) soma += item.feito;
    }
    for (const auto& linha : restauros_) {
        if (!linha.terminou) soma += linha.feito;
    }
    return soma;
}

double Modelo::fracao() const {
    if (conferenciaFim_) return *conferenciaFim_;
    const std::int64_t total = totalGeral();
    if (total < 1) return 0;
    return std::min(1.0, static_cast<double>(feitoGeral()) / static_cast<double>(total));
}

std::string Modelo::porcentagem() const {
    return std::to_string(static_cast<std::int64_t>(std::floor(fracao() * 100))) + "%";
}

const ItemFila* Modelo::itemAtivo() const {
    const auto item = std::find_if(itens_.begin(), itens_.end(),
                                   [](const ItemFila& i) { return i.estado.trabalhando(); });
    return item == itens_.end() ? nullptr : &*item;
}

bool Modelo::mostrarAvisoDeVersao() const {
    return atualizacao_.has_value() && opcoes_.atualizarSozinho == false;
}

bool Modelo::esperandoRede() const {
    return redeCara_ && opcoes_.pausarEmRedeCara && enviando();
}

bool Modelo::esperandoConexao() const {
    return (semRede_ || dormindo_ || servidorForaAte_.has_value()) && enviando();
}

std::optional<std::size_t> Modelo::indice(const QUuid& id) const {
    for (std::size_t n = 0; n < itens_.size(); ++n) {
        if (itens_[n].id == id) return n;
    }
    return std::nullopt;
}

void Modelo::alterarItens(const std::function<void(Itens&)>& mudanca) {
    Q_ASSERT(QThread::currentThread() == thread());
    Itens novos = itens_;
    mudanca(novos);
    const bool diferentes = novos != itens_;
    itens_ = std::move(novos);
    if (diferentes) {
        emit alterouItens();
        emit mudou();
    }
    guardarFilaSeMudou();
}

bool Modelo::alterarItem(const QUuid& id, const std::function<void(ItemFila&)>& mudanca) {
    const auto n = indice(id);
    if (!n) return false;
    alterarItens([&](Itens& itens) { mudanca(itens[*n]); });
    return true;
}

void Modelo::itens(Itens valor) {
    alterarItens([&](Itens& itens) { itens = std::move(valor); });
}

void Modelo::devolverMemoriaEmRepouso() {
    // The records of a large index or list are many small blocks: once freed they leave holes all
    // over the heap that the allocator keeps, so the process would stay at its largest size.
    // Giving them back holds the allocator for tens of milliseconds on such a heap: only while
    // the panel rests, collapsed or showing what an upload did, where no frame or keystroke waits
    // for it.
    if (!memoriaParaDevolver_ || (tela_ != Tela::recolhido && tela_ != Tela::feito)) return;
    memoriaParaDevolver_ = false;
    trabalhos_.iniciar(
        std::stop_token(), [] { malloc_trim(0); }, [](Saida<std::monostate>) {});
}

}  // namespace FeskNotch
