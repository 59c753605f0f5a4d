#include "FeskNotch/Painel/LinhaDoRestauro.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/PastaComSeta.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double margemLateral = 10;
constexpr double margemVertical = 7;
constexpr double espaco = 5;
constexpr double espacoNaLinha = 8;
constexpr double larguraDoSimbolo = 16;
constexpr double alturaDaBarra = 3;
// Room above and below the bar for its glow.
constexpr int folgaDoBrilho = 4;

QFont fonteDoNome() {
    return Fontes::sistema(13, Fontes::seminegrito);
}
QFont fonteDoTexto() {
    return Fontes::sistema(12);
}
double alturaDaLinha() {
    return std::max(QFontMetricsF(fonteDoNome()).height(), larguraDoSimbolo);
}

}  // namespace

LinhaDoRestauro::LinhaDoRestauro(Restauracao r, QWidget* parent)
    : QWidget(parent),
      r_(std::move(r)),
      pasta_(new PastaComSeta(false, this)),
      barra_(new Barra(fracao(r_), alturaDaBarra, Color::destaque(), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    atualizar();
}

std::string LinhaDoRestauro::texto(const Restauracao& r) {
    if (r.falha) return *r.falha;
    if (r.terminou) return "restaurado e conferido";
    const auto porcento = static_cast<long long>(std::floor(fracao(r) * 100));
    return "baixando " + std::to_string(porcento) + "%";
}

double LinhaDoRestauro::fracao(const Restauracao& r) {
    if (r.total < 1) return 0;
    return static_cast<double>(r.feito) / static_cast<double>(r.total);
}

int LinhaDoRestauro::altura(const Restauracao& r) {
    const double barra = r.terminou ? 0 : espaco + alturaDaBarra;
    return static_cast<int>(std::ceil(margemVertical + alturaDaLinha() + barra + margemVertical));
}

void LinhaDoRestauro::restauracao(Restauracao r) {
    if (r == r_) return;
    r_ = std::move(r);
    atualizar();
}

void LinhaDoRestauro::atualizar() {
    pasta_->setVisible(!r_.terminou);
    barra_->setVisible(!r_.terminou);
    barra_->cor(Color::destaque());
    barra_->fracao(fracao(r_));
    update();
}

void LinhaDoRestauro::resizeEvent(QResizeEvent*) {
    const double meio = margemVertical + alturaDaLinha() / 2;
    pasta_->move(static_cast<int>(margemLateral + (larguraDoSimbolo - PastaComSeta::largura) / 2),
                 static_cast<int>(std::lround(meio - PastaComSeta::altura / 2.0)));
    const int topoDaBarra =
        static_cast<int>(std::lround(margemVertical + alturaDaLinha() + espaco));
    barra_->setGeometry(static_cast<int>(margemLateral), topoDaBarra - folgaDoBrilho,
                        static_cast<int>(width() - 2 * margemLateral),
                        static_cast<int>(alturaDaBarra) + 2 * folgaDoBrilho);
}

void LinhaDoRestauro::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fundo;
    fundo.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(fundo, Color::branco(0.06));

    const QRectF linha(margemLateral, margemVertical, width() - 2 * margemLateral, alturaDaLinha());
    if (r_.terminou) {
        const QPointF centro(linha.left() + larguraDoSimbolo / 2, linha.center().y());
        if (r_.falha) {
            Simbolos::desenhar(p, "exclamationmark.triangle", Simbolos::caixa(centro, 11),
                               Fontes::negrito, Qt::white);
        } else {
            Simbolos::desenhar(p, "checkmark", Simbolos::caixa(centro, 11), Fontes::negrito,
                               Color::destaque());
        }
    }
    const int umaLinha = Qt::AlignVCenter | Qt::TextSingleLine;
    const QString textoDaDireita = QString::fromStdString(texto(r_));
    const QString nome = QString::fromStdString(r_.nome);
    const QFontMetricsF medidaDoTexto(fonteDoTexto());
    const double inicioDoNome = linha.left() + larguraDoSimbolo + espacoNaLinha;
    // Name and text share the room: either takes what the other leaves, and each at least half
    // when both are long, so a short name leaves a long failure whole.
    const double livre = std::max(0.0, linha.right() - inicioDoNome - espacoNaLinha);
    const double larguraDoTexto =
        std::min(medidaDoTexto.horizontalAdvance(textoDaDireita),
                 std::max(livre / 2, livre - QFontMetricsF(fonteDoNome()).horizontalAdvance(nome)));
    p.setFont(fonteDoTexto());
    p.setPen(Color::apagado);
    p.drawText(QRectF(linha.right() - larguraDoTexto, linha.top(), larguraDoTexto, linha.height()),
               Qt::AlignRight | umaLinha,
               medidaDoTexto.elidedText(textoDaDireita, Qt::ElideRight, larguraDoTexto,
                                        Qt::TextSingleLine));

    const double larguraDoNome = std::max(0.0, livre - larguraDoTexto);
    p.setFont(fonteDoNome());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(inicioDoNome, linha.top(), larguraDoNome, linha.height()),
               Qt::AlignLeft | umaLinha,
               QFontMetricsF(fonteDoNome())
                   .elidedText(nome, Qt::ElideRight, larguraDoNome, Qt::TextSingleLine));
}

}  // namespace FeskNotch
