// The search screen's list: local searches of the index at every keystroke, searches on the
// service when there is no index or it found nothing, and which rows are shown and selected.
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <QThread>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "FeskCore/BuscaLocal.h"
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

constexpr double esperaSemIndice = 0.25;
constexpr double esperaSemResultado = 0.4;
constexpr double esperaDaAbertura = 0.5;
// A list shown with this many rows or more is replaced without a row-by-row comparison, and
// freed on a job: for a quarter of a million rows either takes longer than a frame, far longer
// than drawing again the few rows the view shows.
constexpr std::size_t listaLonga = 10000;

// Whether the text has at least two user-perceived characters (grapheme clusters).
bool temDoisCaracteres(const std::string& texto) {
    const auto unicode = icu::UnicodeString::fromUTF8(texto);
    UErrorCode estado = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> letras(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), estado));
    if (U_FAILURE(estado)) return unicode.countChar32() >= 2;
    letras->setText(unicode);
    int contados = 0;
    for (letras->first(); letras->next() != icu::BreakIterator::DONE;) {
        if (++contados == 2) return true;
    }
    return false;
}

}  // namespace

void Modelo::busca(std::string valor) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (busca_ == valor) return;
    definir(busca_, std::move(valor), &Modelo::alterouBusca);
    agendarBusca(false);
}

void Modelo::resultados(Backups valor) {
    if (resultados_.size() < listaLonga) {
        definir(resultados_, std::move(valor), &Modelo::alterouResultados);
        return;
    }
    auto anterior = std::exchange(resultados_, std::move(valor));
    emit alterouResultados();
    emit mudou();
    liberarAParte(std::move(anterior));
}

void Modelo::agendarBusca(bool imediata) {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto api = temChave_ && !retrato_ ? ambiente_.cliente() : std::nullopt;
    if (!api) {
        superarBusca();
        return;
    }

    const std::string dono = donoDoIndice();
    if (dono != donoDoIndiceAtual_) {
        if (indice_) liberarAParte(std::exchange(indice_, nullptr));
        donoDoIndiceAtual_ = dono;
        pedidoDeBusca_.reset();
    }
    if (imediata) atualizarIndice(*api);

    const std::string termo = busca_;
    if (indice_) {
        auto lista = indice_->resultados(termo, escolhendoPadrao_);
        const bool perguntar = lista.empty() && !escolhendoPadrao_ && temDoisCaracteres(termo);
        if (perguntar && jaPerguntado(termo)) return;
        const auto geracao = superarBusca();
        mostrar(std::move(lista), geracao, [this, perguntar, api = *api, termo, geracao] {
            if (!perguntar) return;
            esperaDaBusca_ = ambiente_.agenda.depois(
                esperaSemResultado,
                [this, api, termo, geracao] { buscarNoServidor(api, termo, geracao); });
        });
        return;
    }
    if (jaPerguntado(termo)) return;
    const auto geracao = superarBusca();
    if (imediata) {
        buscarNoServidor(*api, termo, geracao);
    } else {
        esperaDaBusca_ = ambiente_.agenda.depois(
            esperaSemIndice,
            [this, api = *api, termo, geracao] { buscarNoServidor(api, termo, geracao); });
    }
}

std::uint64_t Modelo::superarBusca() {
    // Its waits are dropped, its request cancelled, and whatever still comes back for an older
    // generation is not shown.
    tarefaBusca_.request_stop();
    tarefaBusca_ = std::stop_source();
    esperaDaBusca_.reset();
    esperaDaLista_.reset();
    return ++geracaoDaBusca_;
}

bool Modelo::jaPerguntado(const std::string& termo) const {
    return pedidoDeBusca_ && pedidoDeBusca_->geracao == geracaoDaBusca_ &&
           pedidoDeBusca_->refresco == refrescosDoIndice_ && pedidoDeBusca_->termo == termo &&
           pedidoDeBusca_->paraSalvar == escolhendoPadrao_;
}

void Modelo::mostrar(Backups lista, std::uint64_t geracao, std::function<void()> depois) {
    if (!escolhendoPadrao_) {
        std::set<std::string> emUso;
        for (const auto& item : itens_) {
            if (item.estado.ativo() && item.backup) emUso.insert(*item.backup);
        }
        std::erase_if(lista, [&](const FeskCore::DriveAPI::Backup& linha) {
            return emUso.count(linha.pasta()) > 0 || linha.files <= 0;
        });
    }
    // The row count holds still for the first half second after the panel opened.
    const double restante = esperaDaAbertura - (ambiente_.agenda.agora() - aberturaEm_);
    if (restante > 0 && lista.size() != resultados_.size()) {
        // Held, not copied: the service's list may have a quarter of a million rows.
        esperaDaLista_ = ambiente_.agenda.depois(
            restante, [this, geracao, lista = std::make_shared<Backups>(std::move(lista)),
                       depois = std::move(depois)] {
                if (geracao == geracaoDaBusca_) mostrarJa(std::move(*lista), depois);
            });
        return;
    }
    mostrarJa(std::move(lista), depois);
}

void Modelo::mostrarJa(Backups lista, const std::function<void()>& depois) {
    const bool continua =
        selecionado_ && std::any_of(lista.begin(), lista.end(),
                                    [&](const auto& linha) { return linha.id == *selecionado_; });
    const auto primeiro = lista.empty() ? std::nullopt : std::optional(lista.front().id);
    resultados(std::move(lista));
    erroBusca(std::nullopt);
    if (!continua) selecionado(primeiro);
    if (depois) depois();
}

void Modelo::buscarNoServidor(const FeskCore::DriveAPI& api, const std::string& termo,
                              std::uint64_t geracao) {
    buscando(true);
    const auto pedido = ++ultimoPedidoDeBusca_;
    pedidoDeBusca_ = PedidoDeBusca{termo, escolhendoPadrao_, refrescosDoIndice_, geracao};
    trabalhos_.iniciar(
        tarefaBusca_.get_token(),
        [api, termo, paraSalvar = escolhendoPadrao_] { return api.backups(termo, paraSalvar); },
        [this, geracao, pedido](Saida<Backups> saida) {
            // Only the newest request clears the flag: an older one may end after a newer began.
            if (pedido == ultimoPedidoDeBusca_) buscando(false);
            if (geracao != geracaoDaBusca_) return;
            if (saida.erro) {
                pedidoDeBusca_.reset();
                erroBusca(saida.textoDoErro());
                resultados({});
                return;
            }
            mostrar(std::move(*saida.valor), geracao, {});
        });
}

}  // namespace FeskNotch
