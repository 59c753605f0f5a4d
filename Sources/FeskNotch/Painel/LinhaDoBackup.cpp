#include "FeskNotch/Painel/LinhaDoBackup.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <memory>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/ArrastarParaFora.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace Formato = FeskCore::Formato;

namespace {

constexpr double margemLateral = 10;
constexpr double espacoNaLinha = 10;
constexpr double larguraDoIcone = 18;

QFont fonteDoNome(bool marcado) {
    return Fontes::sistema(13, marcado ? Fontes::seminegrito : Fontes::normal);
}
QFont fonteMenor() {
    return Fontes::sistema(12);
}

// The selected row's button: a black semibold label on a light capsule.
class BotaoRestaurar : public QAbstractButton {
public:
    explicit BotaoRestaurar(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Restaurar"));
        setToolTip(QStringLiteral("Restaurar na pasta escolhida em Restaurar para, nos ajustes"));
        setFont(Fontes::sistema(13, Fontes::seminegrito));
        setFocusPolicy(Qt::NoFocus);
        const double largura = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * 12;
        setFixedSize(static_cast<int>(std::ceil(largura)), 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsula;
        capsula.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(capsula, Color::cinza(0.8f));
        p.setPen(Qt::black);
        p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

std::string dataDe(double milissegundos) {
    UErrorCode estado = U_ZERO_ERROR;
    const icu::Locale local("pt_BR");
    const std::unique_ptr<icu::DateTimePatternGenerator> gerador(
        icu::DateTimePatternGenerator::createInstance(local, estado));
    if (U_FAILURE(estado)) return {};
    const icu::UnicodeString padrao = gerador->getBestPattern(u"yMMMd", estado);
    icu::SimpleDateFormat formato(padrao, local, estado);
    if (U_FAILURE(estado)) return {};
    // The zone as the environment names it now, not as ICU cached it at its first use.
    formato.adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString texto;
    // ICU counts milliseconds since 1970, as `at` does.
    formato.format(milissegundos, texto);
    std::string saida;
    return texto.toUTF8String(saida);
}

}  // namespace

LinhaDoBackup::LinhaDoBackup(Modelo& m, FeskCore::DriveAPI::Backup b, QWidget* parent)
    : QWidget(parent), m_(m), b_(std::move(b)) {
    setFixedHeight(altura);
    if (!m_.retrato()) arrastavel_ = arrastavel().criarVista(this);
    // Made after the drag view, so it lies above it and takes its own clicks.
    restaurar_ = new BotaoRestaurar(this);
    restaurar_->hide();
    connect(restaurar_, &QAbstractButton::clicked, &m_, &Modelo::baixarSelecionado);
}

ArrastavelParaOFinder LinhaDoBackup::arrastavel() const {
    // The actions hold the model and a copy of the backup, never the row: the drop is answered
    // after the drag has ended, when the panel may have collapsed and the row be gone.
    Modelo* m = &m_;
    return {
        b_,
        [m, id = b_.id] { m->selecionado(id); },
        [m, id = b_.id] {
            m->selecionado(id);
            m->baixarSelecionado();
        },
        [m, b = b_](const std::filesystem::path& pasta) { m->restaurar(b, pasta); },
        [m, b = b_](const std::filesystem::filesystem_error& erro) { m->pastaNaoCriada(b, erro); },
        [m] { m->recolher(); }};
}

void LinhaDoBackup::atualizarArrastavel() {
    if (!arrastavel_) return;
    arrastavel().atualizarVista(*arrastavel_);
    // Picking a default folder takes the click on release, in the row itself; the row is not
    // dragged out then.
    arrastavel_->setVisible(!escolhendo_);
}

std::string LinhaDoBackup::meta(const FeskCore::DriveAPI::Backup& b) {
    const std::string contagem =
        b.files == 1 ? "1 arquivo" : Formato::numero(b.files) + " arquivos";
    const std::string base = contagem + ", " + dataDe(b.at);
    if (!b.parent || !b.prefix) return base;
    std::vector<std::string> pecas;
    std::string::size_type inicio = 0;
    while (inicio <= b.prefix->size()) {
        const auto fim = std::min(b.prefix->find('/', inicio), b.prefix->size());
        if (fim > inicio) pecas.push_back(b.prefix->substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    // The last piece is the row's own folder; the line names where it lies.
    if (!pecas.empty()) pecas.pop_back();
    std::string onde = FeskCore::Unicode::isolado(*b.parent);
    for (const auto& peca : pecas)
        onde += " › " + FeskCore::Unicode::isolado(peca);
    return "em " + onde + ", " + base;
}

void LinhaDoBackup::marcado(bool valor) {
    if (marcado_ == valor) return;
    marcado_ = valor;
    restaurar_->setVisible(marcado_);
    atualizarArrastavel();
    update();
}

void LinhaDoBackup::escolhendo(bool valor) {
    escolhendo_ = valor;
    atualizarArrastavel();
}

void LinhaDoBackup::resizeEvent(QResizeEvent*) {
    if (arrastavel_) arrastavel_->setGeometry(rect());
    restaurar_->move(width() - 9 - restaurar_->width(), (height() - restaurar_->height()) / 2);
}

// Taken, also when the drag view passes on a press of another button, so the release comes
// here and the panel behind does not collapse.
void LinhaDoBackup::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void LinhaDoBackup::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) ||
        !escolhendo_ || m_.retrato())
        return;
    m_.definirPadrao(b_);
}

void LinhaDoBackup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (marcado_) {
        QPainterPath fundo;
        fundo.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(fundo, Color::branco(0.14));
    }
    const QRectF dentro = QRectF(rect()).adjusted(margemLateral, 0, -margemLateral, 0);
    Simbolos::desenhar(
        p, "folder.fill",
        Simbolos::caixa({dentro.left() + larguraDoIcone / 2, dentro.center().y()}, 15),
        Fontes::normal, Color::branco(marcado_ ? 1.0 : 0.7));

    const int umaLinha = Qt::AlignVCenter | Qt::TextSingleLine;
    double direita = dentro.right();
    if (marcado_) {
        direita = restaurar_->x() - espacoNaLinha;
    } else {
        const QString tamanho = QString::fromStdString(Formato::tamanho(b_.size));
        const double largura = QFontMetricsF(fonteMenor()).horizontalAdvance(tamanho);
        p.setFont(fonteMenor());
        p.setPen(Color::branco(0.72));
        p.drawText(QRectF(dentro.right() - largura, dentro.top(), largura, dentro.height()),
                   Qt::AlignRight | umaLinha, tamanho);
        direita -= largura + espacoNaLinha;
    }

    const double esquerda = dentro.left() + larguraDoIcone + espacoNaLinha;
    const double largura = std::max(0.0, direita - esquerda);
    const QFontMetricsF medidaDoNome(fonteDoNome(marcado_));
    const QFontMetricsF medidaDaMeta(fonteMenor());
    const double alturaTotal = medidaDoNome.height() + 1 + medidaDaMeta.height();
    const double topo = dentro.center().y() - alturaTotal / 2;
    p.setFont(fonteDoNome(marcado_));
    p.setPen(Color::branco(marcado_ ? 1.0 : 0.8));
    p.drawText(QRectF(esquerda, topo, largura, medidaDoNome.height()), Qt::AlignLeft | umaLinha,
               medidaDoNome.elidedText(QString::fromStdString(b_.name), Qt::ElideRight, largura,
                                       Qt::TextSingleLine));
    p.setFont(fonteMenor());
    p.setPen(Color::apagado);
    p.drawText(QRectF(esquerda, topo + medidaDoNome.height() + 1, largura, medidaDaMeta.height()),
               Qt::AlignLeft | umaLinha,
               medidaDaMeta.elidedText(QString::fromStdString(meta(b_)), Qt::ElideRight, largura,
                                       Qt::TextSingleLine));
}

}  // namespace FeskNotch
