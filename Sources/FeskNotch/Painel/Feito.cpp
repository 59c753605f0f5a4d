#include "FeskNotch/Painel/Feito.h"

#include <QDesktopServices>
#include <QPainter>
#include <cmath>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Paragrafo.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double margem = 10;
constexpr double espaco = 8;
constexpr double acima = 10;
constexpr double circulo = 46;
constexpr double acimaDoBotao = 4;

QFont fonteDoTitulo() {
    return Fontes::sistema(14, Fontes::seminegrito);
}
QFont fonteDoTexto() {
    return Fontes::sistema(12);
}

}  // namespace

Feito::Feito(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      abrir_(new Botao(QStringLiteral("Abrir no fesk.drive"), false, false, this)) {
    if (const auto endereco = Ajustes::painel("/drive"))
        drive_ = QUrl(QString::fromStdString(*endereco));
    connect(abrir_, &Botao::clicked, this, [this] { QDesktopServices::openUrl(drive_); });
    for (const auto sinal :
         {&Modelo::alterouFeitoTitulo, &Modelo::alterouFeitoTexto, &Modelo::alterouFeitoBackup})
        connect(&m_, sinal, this, &Feito::atualizar);
    atualizar();
}

double Feito::larguraDoTexto() const {
    return width() - 2 * margem;
}

QStringList Feito::titulo() const {
    return Paragrafo::linhas(QString::fromStdString(m_.feitoTitulo()), fonteDoTitulo(),
                             larguraDoTexto(), 2);
}

QStringList Feito::texto() const {
    return Paragrafo::linhas(QString::fromStdString(m_.feitoTexto()), fonteDoTexto(),
                             larguraDoTexto());
}

void Feito::atualizar() {
    abrir_->setVisible(m_.feitoBackup().has_value() && !drive_.isEmpty());
    dispor();
    update();
}

void Feito::resizeEvent(QResizeEvent*) {
    dispor();
}

void Feito::dispor() {
    const double y = acima + circulo + espaco + Paragrafo::altura(titulo(), fonteDoTitulo()) +
                     espaco + Paragrafo::altura(texto(), fonteDoTexto()) + espaco + acimaDoBotao;
    abrir_->move(static_cast<int>(std::lround((width() - abrir_->width()) / 2.0)),
                 static_cast<int>(std::lround(y)));
}

void Feito::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disco(width() / 2.0 - circulo / 2, acima, circulo, circulo);
    p.setPen(Qt::NoPen);
    p.setBrush(Color::comOpacidade(Color::destaque(), 0.14));
    p.drawEllipse(disco);
    Simbolos::desenhar(p, "checkmark", Simbolos::caixa(disco.center(), 20), Fontes::negrito,
                       Color::destaque());

    double y = disco.bottom() + espaco;
    const QStringList linhasDoTitulo = titulo();
    p.setPen(Qt::white);
    Paragrafo::desenhar(p, QRectF(margem, y, larguraDoTexto(), height()), linhasDoTitulo,
                        fonteDoTitulo(), Qt::AlignHCenter);
    y += Paragrafo::altura(linhasDoTitulo, fonteDoTitulo()) + espaco;
    p.setPen(Color::apagado);
    Paragrafo::desenhar(p, QRectF(margem, y, larguraDoTexto(), height()), texto(), fonteDoTexto(),
                        Qt::AlignHCenter);
}

}  // namespace FeskNotch
