// Placement of the panels: sizes from the model, growth before a screen change, the delayed
// shrink after it, and the mirror panels on the other screens.
#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "FeskNotch/App/Controlador.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Hospedeiro.h"

namespace FeskNotch {

namespace {

// An open panel's window is wider and taller than its content: the satellites sit beside it and
// its shadow below.
constexpr int margemRecolhida = 16;
constexpr int margemAberta = 16 + 176;
constexpr int alturaAberta = 30;
// How long a panel keeps its larger size after its content shrank.
constexpr double esperaParaEncolher = 0.5;

QSize janelaPara(QSizeF conteudo, bool aberto) {
    return {
        static_cast<int>(std::ceil(conteudo.width())) + (aberto ? margemAberta : margemRecolhida),
        static_cast<int>(std::ceil(conteudo.height())) + (aberto ? alturaAberta : 0)};
}

bool temCampoDeTexto(Tela tela) {
    return tela == Tela::nome || tela == Tela::busca || tela == Tela::ajustes;
}

}  // namespace

std::vector<Controlador::Par> Controlador::paineis() {
    std::vector<Par> lista;
    if (geometria_.tela()) lista.push_back({painel_, geometria_});
    for (auto& espelho : espelhos_) {
        if (espelho.geometria->tela()) lista.push_back({*espelho.painel, *espelho.geometria});
    }
    return lista;
}

QSize Controlador::tamanhoDaJanela(const Geometria& g) {
    Modelo& m = modelo();
    return janelaPara(m.tamanhoDaJanela(g), m.tela() != Tela::recolhido);
}

QRect Controlador::colocado(QSize tamanho, const Geometria& g) {
    const QRect tela = g.tela()->geometry();
    // Y grows downwards here: the top edge of the window lies on the top edge of the screen.
    const double meio = tela.x() + tela.width() / 2.0;
    const int x = static_cast<int>(std::round(meio - tamanho.width() / 2.0));
    return {QPoint(x, tela.y()), tamanho};
}

void Controlador::posicionar(bool animado) {
    QMetaObject::invokeMethod(
        this, [this, animado] { colocar(animado); }, Qt::QueuedConnection);
}

void Controlador::colocar(bool animado) {
    std::vector<QSize> alvos;
    bool encolherDepois = false;
    for (auto [painel, g] : paineis()) {
        const QSize alvo = tamanhoDaJanela(g);
        alvos.push_back(alvo);
        const QRect atual = painel.geometry();
        if (animado && (atual.width() > alvo.width() || atual.height() > alvo.height())) {
            painel.setGeometry(colocado(alvo.expandedTo(atual.size()), g));
            encolherDepois = true;
            continue;
        }
        if (const QRect frame = colocado(alvo, g); frame != atual) painel.setGeometry(frame);
    }
    if (!encolherDepois) {
        encolher_.reset();
        alvosDoEncolher_.reset();
    } else if (alvos != alvosDoEncolher_) {
        // Only a new size waits anew: an upload changes the model more often than the wait, and
        // the panels would keep their open size for as long as it runs.
        alvosDoEncolher_ = std::move(alvos);
        encolher_ = ambiente_.agenda.depois(esperaParaEncolher, [this] { encolherAgora(); });
    }
    seguirTeclado();
}

void Controlador::seguirTeclado() {
    const bool comCampo = temCampoDeTexto(modelo().tela());
    // A panel the pointer opened in passing leaves the keyboard where it was until the user does
    // something in it: typing meant for another window must not land in its fields.
    const bool pedido = !modelo().dePassagem();
    if (!teclado_) {
        if (comCampo && pedido && painel_.isVisible() && !painel_.isActiveWindow())
            painel_.activateWindow();
        return;
    }
    if (!comCampo) {
        // Also when the shortcut or a press took it for a screen that closed before any
        // placement saw it.
        comCampo_ = false;
        teclado_->devolver();
        return;
    }
    // Once as such a screen shows, not at every placement: another window that took the keyboard
    // since (the browser that "Gerar chave" opens) keeps it until a press in a field. Nor when
    // the shortcut that opened the screen took it already.
    if (comCampo_ || !pedido || !painel_.isVisible()) return;
    comCampo_ = true;
    if (!teclado_->tomado()) teclado_->tomar(painel_.winId());
}

void Controlador::trazerPaineisAcima(const std::function<void(WId)>& trazer) {
    // A question of ours stays above them while it waits.
    if (QApplication::activeModalWidget()) return;
    for (auto [painel, g] : paineis()) {
        if (painel.isVisible()) trazer(painel.winId());
    }
}

void Controlador::encolherAgora() {
    alvosDoEncolher_.reset();
    for (auto [painel, g] : paineis())
        painel.setGeometry(colocado(tamanhoDaJanela(g), g));
}

void Controlador::crescerAntes(std::optional<Tela> tela, std::optional<bool> espiando) {
    Modelo& m = modelo();
    const Tela t = tela.value_or(m.tela());
    for (auto [painel, g] : paineis()) {
        QSizeF conteudo = m.tamanho(g, tela, espiando);
        if (t == Tela::ajustes) {
            for (const auto aba : Modelo::abas) {
                conteudo.setHeight(std::max(conteudo.height(),
                                            m.tamanho(g, Tela::ajustes, espiando, aba).height()));
            }
        }
        const QSize alvo = janelaPara(conteudo, t != Tela::recolhido);
        const QRect atual = painel.geometry();
        if (alvo.width() <= atual.width() && alvo.height() <= atual.height()) continue;
        painel.setGeometry(colocado(alvo.expandedTo(atual.size()), g));
        painel.repaint();
    }
}

std::unique_ptr<NotchPainel> Controlador::novoPainel(Geometria& g) {
    auto painel = std::make_unique<NotchPainel>();
    painel->hospedar(new Hospedeiro(modelo(), g));
    painel->aplicarForma(forma_);
    return painel;
}

void Controlador::compositorMudou() {
    auto* comTeclado = qobject_cast<NotchPainel*>(QApplication::activeWindow());
    if (!teclado_ || !teclado_->devolver()) comTeclado = nullptr;
    painel_.recriarJanela();
    for (auto& espelho : espelhos_)
        espelho.painel->recriarJanela();
    if (comTeclado) teclado_->tomar(comTeclado->winId());
}

void Controlador::atualizarEspelhos() {
    espelhos_.clear();
    espelhosLigados_ = modelo().opcoes().todasAsTelas.value_or(false);
    if (!espelhosLigados_) return;
    for (QScreen* tela : QGuiApplication::screens()) {
        if (tela == geometria_.tela()) continue;
        auto geometria = std::make_unique<Geometria>(tela);
        geometria->medir();
        auto painel = novoPainel(*geometria);
        painel->setGeometry(colocado(tamanhoDaJanela(*geometria), *geometria));
        painel->show();
        espelhos_.push_back({std::move(geometria), std::move(painel)});
    }
    posicionar(false);
}

}  // namespace FeskNotch
