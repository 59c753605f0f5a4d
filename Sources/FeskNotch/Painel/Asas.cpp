#include "FeskNotch/Painel/Asas.h"

#include <QFontMetricsF>
#include <QPainter>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Anel.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double banda = 64;
constexpr double espacoJunto = 12;
constexpr double espacoDoIcone = 3;
constexpr double tamanhoDoIcone = 10;
constexpr double marca = 12;

QFont fonteDasAsas() {
    return Fontes::sistema(12, Fontes::seminegrito);
}

}  // namespace

Asas::Asas(Modelo& m, QSizeF notch, bool junto, QWidget* parent)
    : QWidget(parent), m_(m), notch_(notch), junto_(junto), anel_(new Anel(m.fracao(), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const auto sinal : {&Modelo::alterouItens, &Modelo::alterouRestauros,
                             &Modelo::alterouAviso, &Modelo::alterouConferenciaFim})
        connect(&m_, sinal, this, &Asas::atualizar);
    atualizar();
}

bool Asas::transferindo() const {
    return m_.enviando() || m_.restaurando();
}

Asas::Lado Asas::esquerdo() const {
    if (transferindo()) return Lado::anel;
    return m_.aviso() ? Lado::marca : Lado::nada;
}

Asas::Lado Asas::direito() const {
    if (transferindo()) return Lado::andamento;
    return m_.aviso() ? Lado::aviso : Lado::nada;
}

const char* Asas::icone() const {
    if (m_.conferenciaFim()) return "checkmark";
    return m_.enviando() ? "arrow.up" : "arrow.down";
}

double Asas::larguraEsquerda() const {
    switch (esquerdo()) {
        case Lado::anel:
            return Anel::lado;
        case Lado::marca:
            return marca;
        default:
            return 0;
    }
}

double Asas::larguraDireita() const {
    const QFontMetricsF medida(fonteDasAsas());
    switch (direito()) {
        case Lado::andamento:
            return tamanhoDoIcone + espacoDoIcone +
                   medida.horizontalAdvance(QString::fromStdString(m_.porcentagem()));
        case Lado::aviso: {
            const double texto = medida.horizontalAdvance(QString::fromStdString(*m_.aviso()));
            return junto_ ? texto : std::min(texto, banda);
        }
        default:
            return 0;
    }
}

QPointF Asas::centroEsquerdo() const {
    const double meio = notch_.height() / 2;
    if (!junto_) return {banda / 2, meio};
    const double linha = larguraEsquerda() + espacoJunto + larguraDireita();
    return {width() / 2.0 - linha / 2 + larguraEsquerda() / 2, meio};
}

QPointF Asas::centroDireito() const {
    const double meio = notch_.height() / 2;
    if (!junto_) return {width() - banda / 2, meio};
    const double linha = larguraEsquerda() + espacoJunto + larguraDireita();
    return {width() / 2.0 + linha / 2 - larguraDireita() / 2, meio};
}

void Asas::atualizar() {
    anel_->setVisible(esquerdo() == Lado::anel);
    anel_->fracao(m_.fracao());
    anel_->conferindo(m_.conferenciaFim().has_value());
    const QPointF c = centroEsquerdo();
    anel_->move(static_cast<int>(std::lround(c.x() - Anel::tamanhoDoWidget / 2.0)),
                static_cast<int>(std::lround(c.y() - Anel::tamanhoDoWidget / 2.0)));
    update();
}

void Asas::resizeEvent(QResizeEvent*) {
    atualizar();
}

void Asas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primaria = palette().color(QPalette::WindowText);
    if (esquerdo() == Lado::marca) {
        if (m_.avisoDeFalha()) {
            Simbolos::desenhar(p, "exclamationmark.triangle",
                               Simbolos::caixa(centroEsquerdo(), marca), Fontes::negrito, primaria);
        } else {
            Simbolos::desenhar(p, "checkmark", Simbolos::caixa(centroEsquerdo(), marca),
                               Fontes::negrito, Color::destaque());
        }
    }

    const QFont fonte = fonteDasAsas();
    const QFontMetricsF medida(fonte);
    p.setFont(fonte);
    p.setPen(primaria);
    const QPointF c = centroDireito();
    const double largura = larguraDireita();
    const QRectF linha(c.x() - largura / 2, c.y() - medida.height() / 2, largura, medida.height());
    if (direito() == Lado::andamento) {
        Simbolos::desenhar(
            p, icone(), Simbolos::caixa({linha.left() + tamanhoDoIcone / 2, c.y()}, tamanhoDoIcone),
            Fontes::negrito, primaria);
        p.drawText(linha.adjusted(tamanhoDoIcone + espacoDoIcone, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(m_.porcentagem()));
    } else if (direito() == Lado::aviso) {
        const QString texto = medida.elidedText(QString::fromStdString(*m_.aviso()), Qt::ElideRight,
                                                linha.width() + 0.5, Qt::TextSingleLine);
        p.drawText(linha, Qt::AlignCenter | Qt::TextSingleLine, texto);
    }
}

}  // namespace FeskNotch
