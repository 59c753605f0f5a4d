#include "FeskNotch/Painel/ArrastarParaFora.h"

#include <QDrag>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/PromessaDePasta.h"

namespace FeskNotch {

namespace {

constexpr double distanciaDoArrasto = 4;
constexpr int ladoDoIcone = 48;

// The name offered to the drop target is the one the folder will take; an empty one would make
// the target name its own folder, so the fallback name stands in.
std::string nomeOferecido(const FeskCore::DriveAPI::Backup& backup) {
    const std::string nome = Modelo::nomeDePasta(backup.name);
    return nome.empty() ? "Backup" : nome;
}

}  // namespace

VistaArrastavel* ArrastavelParaOFinder::criarVista(QWidget* pai) const {
    auto* vista = new VistaArrastavel(pai);
    atualizarVista(*vista);
    return vista;
}

void ArrastavelParaOFinder::atualizarVista(VistaArrastavel& vista) const {
    vista.dados(*this);
}

VistaArrastavel::VistaArrastavel(QWidget* pai) : QWidget(pai) {}

void VistaArrastavel::mousePressEvent(QMouseEvent* e) {
    apertou(e, &ArrastavelParaOFinder::aoClicar);
}

// Qt gives the second press of a double click only as this event.
void VistaArrastavel::mouseDoubleClickEvent(QMouseEvent* e) {
    apertou(e, &ArrastavelParaOFinder::aoClicarDuas);
}

void VistaArrastavel::apertou(QMouseEvent* e, std::function<void()> ArrastavelParaOFinder::*acao) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    inicio_ = e->position();
    arrastou_ = false;
    if (!dados_) return;
    // Copied: the action may replace the row value.
    if (const auto rodar = (*dados_).*acao) rodar();
}

void VistaArrastavel::mouseMoveEvent(QMouseEvent* e) {
    if (!inicio_ || arrastou_ || !dados_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPointF d = e->position() - *inicio_;
    if (std::hypot(d.x(), d.y()) <= distanciaDoArrasto) return;
    arrastou_ = true;
    arrastar();
}

void VistaArrastavel::arrastar() {
    // The drop restores and the end collapses for the row that was dragged, also when the row is
    // gone by then: the panel collapsed, or the search results changed and the rows were made
    // anew, this view with them.
    const ArrastavelParaOFinder linha = *dados_;
    const QPointer<PromessaDePasta> promessa = new PromessaDePasta(
        nomeOferecido(linha.backup),
        [linha](const std::filesystem::path& p) {
            if (linha.aoSoltar) linha.aoSoltar(p);
        },
        [linha](const std::filesystem::filesystem_error& erro) {
            if (linha.aoFalhar) linha.aoFalhar(erro);
        });

    auto* dados = new QMimeData;
    dados->setData(PromessaDePasta::formato, QByteArray());
    // Owned by the window, not by this view: a drag whose object goes while it runs never ends.
    auto* arrasto = new QDrag(window());
    arrasto->setMimeData(dados);
    const QIcon pasta = QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirIcon));
    arrasto->setPixmap(pasta.pixmap(QSize(ladoDoIcone, ladoDoIcone), devicePixelRatioF()));
    arrasto->setHotSpot(QPoint(ladoDoIcone / 2, ladoDoIcone / 2));

    // Runs inside the drag's own loop, once Qt owns XdndSelection.
    QTimer::singleShot(0, promessa, &PromessaDePasta::oferecer);
    const bool aceito = arrasto->exec(Qt::CopyAction) == Qt::CopyAction;
    // From here on this view may be gone.
    if (promessa) promessa->terminouArrasto(aceito);
    if (aceito && linha.aoTerminar) linha.aoTerminar();
}

}  // namespace FeskNotch
