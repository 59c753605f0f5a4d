// The progress clock: every half second it copies the running upload's and restores' progress
// into their rows, derives the transfer speed and the time left, and has the files the service
// confirmed meanwhile written to the journal of what each item sent.
#include <algorithm>

#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

constexpr double intervaloDoRelogio = 0.5;
constexpr double janelaDasAmostras = 5.0;
constexpr double vaoMinimo = 0.9;
constexpr double velocidadeMinima = 1024;
constexpr std::size_t arquivosMostrados = 3;

}  // namespace

void Modelo::ligarRelogio() {
    if (relogio_) return;
    relogio_ = ambiente_.agenda.repetir(intervaloDoRelogio, [this] { tique(); });
}

void Modelo::tique() {
    // Files confirmed since the last tick reach the journal now, off this thread.
    if (!retrato_ && diario_.pendente()) diario_.gravar();
    std::int64_t rede = 0;
    if (andamentoAtual_ && tarefaDoItem_) {
        if (const auto n = indice(*tarefaDoItem_)) {
            const auto foto = andamentoAtual_->foto();
            // A paused or cancelled upload takes back its bytes in flight while it winds down:
            // the row keeps what it showed when it stopped.
            if (itens_[*n].estado.trabalhando()) atualizar(*n, foto);
            rede = foto.rede;
        }
    }
    if (!restauroAndamento_.empty()) {
        Restauros linhas = restauros_;
        for (const auto& [id, emCurso] : restauroAndamento_) {
            const auto linha = std::find_if(linhas.begin(), linhas.end(),
                                            [&](const Restauracao& r) { return r.id == id; });
            if (linha == linhas.end()) continue;
            const auto foto = emCurso.andamento->foto();
            linha->feito = std::min(foto.feito, linha->total);
            rede += foto.rede;
        }
        restauros(std::move(linhas));
    }

    // A new progress record starts from zero; the series continues from its last value.
    if (!amostras_.empty() && redeBase_ + rede < amostras_.back().second) {
        redeBase_ = amostras_.back().second;
        amostras_.clear();
    }
    const double agora = ambiente_.agenda.agora();
    amostras_.emplace_back(agora, rede + redeBase_);
    while (!amostras_.empty() && agora - amostras_.front().first > janelaDasAmostras)
        amostras_.pop_front();
    if (!amostras_.empty()) {
        const double vao = amostras_.back().first - amostras_.front().first;
        if (vao > vaoMinimo) {
            velocidade(static_cast<double>(amostras_.back().second - amostras_.front().second) /
                       vao);
        }
    }
    const std::int64_t resto = totalGeral() - feitoGeral();
    if (velocidade_ > velocidadeMinima && resto > 0) {
        faltam(static_cast<double>(resto) / velocidade_);
    } else {
        faltam(std::nullopt);
    }

    if (!enviando() && !restaurando()) {
        relogio_.reset();
        amostras_.clear();
        redeBase_ = 0;
        velocidade(0);
        faltam(std::nullopt);
        espiando(false);
    }
}

void Modelo::atualizar(std::size_t n, const FeskCore::Andamento::Foto& foto) {
    if (n >= itens_.size()) return;
    alterarItens([&](Itens& itens) {
        auto& item = itens[n];
        item.feito = std::min(foto.feito, item.total);
        item.arquivosProntos = foto.arquivosProntos;
        const auto inicio = foto.arquivos.size() > arquivosMostrados
                                ? foto.arquivos.end() - arquivosMostrados
                                : foto.arquivos.begin();
        item.arquivos.assign(inicio, foto.arquivos.end());
    });
}

}  // namespace FeskNotch
