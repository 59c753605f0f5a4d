#include "Monitores.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include "NotchPainel.h"

namespace FeskNotch {

namespace {

// The hot zone reaches this far beyond the content on both sides together; an open panel's
// zone reaches further still, yet stays inside its shadow margins.
constexpr double margemDoNotch = 16;
constexpr double margemAberta = 136;

}  // namespace

Monitores::Monitores(Modelo& modelo, Entradas& entradas, Paineis paineis, Teclado* teclado,
                     QObject* parent)
    : QObject(parent),
      modelo_(modelo),
      entradas_(entradas),
      paineis_(std::move(paineis)),
      teclado_(teclado),
      // A drag left over from before the launch is not new.
      ultimoArrasto_(entradas.contagemDoArrasto()) {}

void Monitores::vigiarMouse() {
    // Raw motion covers our own windows as well as the rest of the desktop.
    connect(&entradas_, &Entradas::moveu, this,
            [this](std::optional<QPointF> ponteiro, bool) { conferirMouse(ponteiro); });
}

void Monitores::monitorar() {
    connect(&entradas_, &Entradas::moveu, this, [this](std::optional<QPointF>, bool botao1) {
        if (botao1 && !arrastoNosso_) conferirArrasto();
    });
    connect(&entradas_, &Entradas::soltouBotao1, this, [this] {
        arrastoNosso_ = false;
        modelo_.terminouArrastar();
    });
    connect(&entradas_, &Entradas::apertou, this, &Monitores::apertou);
    qApp->installEventFilter(this);
}

void Monitores::conferirMouse(std::optional<QPointF> ponteiro) {
    const bool dentro = ponteiro && dentroDeAlgumNotch(*ponteiro);
    if (dentro == mouseDentro_) return;
    mouseDentro_ = dentro;
    // The views play the peek's change with the notch spring.
    if (modelo_.tela() == Tela::recolhido)
        modelo_.espiando(dentro && (modelo_.enviando() || modelo_.restaurando()));
    modelo_.mouseNoNotch(dentro);
}

bool Monitores::dentroDeAlgumNotch(QPointF p) const {
    for (const Painel& painel : paineis_()) {
        const QScreen* tela = painel.geometria ? painel.geometria->tela() : nullptr;
        if (!tela) continue;
        const QRectF f = tela->geometry();
        const QSizeF tamanho = modelo_.tamanho(*painel.geometria);
        const double largura = tamanho.width() + margemDoNotch +
                               (modelo_.tela() != Tela::recolhido ? margemAberta : 0);
        const double meio = f.left() + f.width() / 2;
        if (meio - largura / 2 <= p.x() && p.x() <= meio + largura / 2 && f.top() <= p.y() &&
            p.y() <= f.top() + tamanho.height())
            return true;
    }
    return false;
}

void Monitores::conferirArrasto() {
    if (entradas_.contagemDoArrasto() == ultimoArrasto_) return;
    entradas_.lerArrasto([this, alvo = QPointer<Monitores>(this)](int arquivos) {
        if (!alvo || arquivos == 0) return;
        ultimoArrasto_ = entradas_.contagemDoArrasto();
        modelo_.comecouArrastar(arquivos);
    });
}

void Monitores::apertou(int botao, std::optional<QPointF> ponteiro, std::uint32_t instante) {
    // Raw events report our own clicks too; those are not another application's, and neither is
    // a press that an open menu of ours takes.
    const bool nossa = QApplication::activePopupWidget() || pressaoNossa_ == instante ||
                       (ponteiro && sobreJanelaNossa(*ponteiro));
    if (botao == 1) arrastoNosso_ = nossa;
    if (nossa) return;
    const Tela tela = modelo_.tela();
    if (tela != Tela::recolhido && tela != Tela::soltar) modelo_.recolher();
}

bool Monitores::sobreJanelaNossa(QPointF p) {
    const QPoint ponto = p.toPoint();
    for (const QWidget* janela : QApplication::topLevelWidgets()) {
        if (!janela->isVisible() || !janela->frameGeometry().contains(ponto)) continue;
        // A panel takes presses only inside its outline; the rest of its window lets them
        // through to the application below.
        const auto* painel = qobject_cast<const NotchPainel*>(janela);
        if (!painel || painel->regiaoDeEntrada().contains(janela->mapFromGlobal(ponto)))
            return true;
    }
    return false;
}

void Monitores::abrirBusca() {
    // A search the pointer opened in passing holds no keyboard: the shortcut asks for typing
    // there, not for closing it.
    if (modelo_.tela() == Tela::busca && !modelo_.dePassagem()) {
        modelo_.recolher();
        return;
    }
    modelo_.mexeuNoPainel();
    modelo_.tela(Tela::busca);
    const auto paineis = paineis_();
    if (teclado_ && !paineis.empty() && paineis.front().janela)
        teclado_->tomar(paineis.front().janela->winId());
}

bool Monitores::ePainel(const QWidget* janela) const {
    for (const Painel& painel : paineis_()) {
        if (painel.janela == janela) return true;
    }
    return false;
}

bool Monitores::eventFilter(QObject* alvo, QEvent* evento) {
    const auto tipo = evento->type();
    if (!alvo->isWidgetType() ||
        (tipo != QEvent::MouseButtonPress && tipo != QEvent::KeyPress && tipo != QEvent::Drop))
        return false;
    QWidget* janela = static_cast<QWidget*>(alvo)->window();
    const bool noPainel = ePainel(janela);
    // What the user does in a panel makes it theirs: one opened in passing takes the keyboard
    // and stays open as any other.
    if (noPainel) modelo_.mexeuNoPainel();
    if (tipo == QEvent::MouseButtonPress) {
        const auto instante =
            static_cast<std::uint32_t>(static_cast<QMouseEvent*>(evento)->timestamp());
        pressaoNossa_ = instante;
        if (teclado_ && qobject_cast<QLineEdit*>(alvo) && noPainel) {
            // Another window may have taken the keyboard since the panel took it, and no window
            // manager hands it back to a panel: the press's own time, so a focus change made
            // after the press still wins.
            teclado_->tomar(janela->winId(), instante);
        }
        return false;
    }
    if (tipo != QEvent::KeyPress || !noPainel) return false;
    const Tela tela = modelo_.tela();
    if (tela == Tela::recolhido) return false;
    switch (static_cast<QKeyEvent*>(evento)->key()) {
        case Qt::Key_Up:
            if (tela != Tela::busca) return false;
            modelo_.moverSelecao(-1);
            return true;
        case Qt::Key_Down:
            if (tela != Tela::busca) return false;
            modelo_.moverSelecao(1);
            return true;
        case Qt::Key_Escape:
            modelo_.esc();
            return true;
        default:
            return false;
    }
}

}  // namespace FeskNotch
