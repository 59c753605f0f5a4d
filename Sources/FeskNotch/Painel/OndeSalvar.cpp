#include "FeskNotch/Painel/OndeSalvar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <cmath>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"

namespace FeskNotch {

namespace {

constexpr double espaco = 8;
constexpr double acima = 8;
constexpr double larguraDasOpcoes = 320;
constexpr double entreOpcoes = 6;
constexpr double margemDasOpcoes = 4;
constexpr double margemDaOpcao = 12;
constexpr double marca = 15;
constexpr double depoisDaMarca = 10;

QFont fonteDoTitulo() {
    return Fontes::sistema(14, Fontes::seminegrito);
}
QFont fonteDoDestino() {
    return Fontes::sistema(12);
}

int arredondar(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

OndeSalvar::Opcao::Opcao(const QString& nome, Conteudo conteudo, QWidget* parent)
    : QAbstractButton(parent), conteudo_(std::move(conteudo)) {
    setAccessibleName(nome);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(altura);
}

void OndeSalvar::Opcao::marcada(bool valor) {
    if (marcada_ == valor) return;
    marcada_ = valor;
    update();
}

QRectF OndeSalvar::Opcao::areaDoConteudo() const {
    const double x = margemDaOpcao + marca + depoisDaMarca;
    return {x, 0, width() - margemDaOpcao - x, static_cast<double>(height())};
}

void OndeSalvar::Opcao::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fundo;
    fundo.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(fundo, Color::branco(marcada_ ? 0.14 : 0.06));
    // The ring's stroke lies inside its 15-pt circle.
    const double traco = marcada_ ? 5 : 1.5;
    const QRectF circulo(margemDaOpcao, (height() - marca) / 2, marca, marca);
    p.setPen(QPen(marcada_ ? Color::destaque() : Color::branco(0.4), traco));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circulo.adjusted(traco / 2, traco / 2, -traco / 2, -traco / 2));
    p.setFont(Fontes::sistema(13));
    p.setPen(Qt::white);
    conteudo_(p, areaDoConteudo());
}

OndeSalvar::OndeSalvar(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      dentro_(new Opcao(
          QStringLiteral("Dentro de"),
          [this](QPainter& p, const QRectF& area) {
              const QString dentroDe = QStringLiteral("Dentro de");
              const QFont normal = Fontes::sistema(13);
              const QFont forte = Fontes::sistema(13, Fontes::seminegrito);
              const double larguraDoRotulo = QFontMetricsF(normal).horizontalAdvance(dentroDe);
              p.setFont(normal);
              p.setPen(Color::apagado);
              p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, dentroDe);
              const double x = area.left() + larguraDoRotulo + 4;
              // Up to the flexible space before "Trocar".
              const double largura = std::max(0.0, area.right() - trocar_->width() - 6 - x);
              const QString nome =
                  QString::fromStdString(m_.pastaPadrao() ? m_.pastaPadrao()->nome : "");
              p.setFont(forte);
              p.setPen(Qt::white);
              p.drawText(QRectF(x, area.top(), largura, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(forte).elidedText(nome, Qt::ElideMiddle, largura));
          },
          this)),
      trocar_(new Botao(QStringLiteral("Trocar"), false, true, dentro_)),
      novo_(new Opcao(
          QStringLiteral("Como backup novo"),
          [](QPainter& p, const QRectF& area) {
              p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QStringLiteral("Como backup novo"));
          },
          this)),
      salvar_(new Botao(QStringLiteral("Salvar"), true, false, this)),
      cancelar_(new Botao(QStringLiteral("Cancelar"), false, false, this)) {
    connect(dentro_, &Opcao::clicked, this, [this] { m_.destinoDentro(true); });
    connect(novo_, &Opcao::clicked, this, [this] { m_.destinoDentro(false); });
    connect(trocar_, &Botao::clicked, this, [this] {
        m_.voltarDoPadrao(Tela::destino);
        m_.escolhendoPadrao(true);
        m_.busca("");
        m_.tela(Tela::busca);
    });
    connect(salvar_, &Botao::clicked, this, [this] { m_.salvarDestino(); });
    connect(cancelar_, &Botao::clicked, this, [this] { m_.cancelarNome(); });
    // "Salvar" is the window's default action.
    for (const auto tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* atalho = new QShortcut(QKeySequence(tecla), this);
        atalho->setContext(Qt::WindowShortcut);
        connect(atalho, &QShortcut::activated, salvar_, &Botao::click);
    }
    for (const auto sinal :
         {&Modelo::alterouDestinoTexto, &Modelo::alterouPastaPadrao, &Modelo::alterouDestinoDentro})
        connect(&m_, sinal, this, &OndeSalvar::atualizar);
    atualizar();
}

void OndeSalvar::atualizar() {
    const bool temPadrao = m_.pastaPadrao().has_value();
    dentro_->setVisible(temPadrao);
    dentro_->marcada(m_.destinoDentro());
    novo_->marcada(!(m_.destinoDentro() && temPadrao));
    dispor();
    update();
}

void OndeSalvar::resizeEvent(QResizeEvent*) {
    dispor();
}

void OndeSalvar::dispor() {
    const double x = (width() - larguraDasOpcoes) / 2;
    double y = acima + QFontMetricsF(fonteDoTitulo()).lineSpacing() + espaco +
               QFontMetricsF(fonteDoDestino()).lineSpacing() + espaco + margemDasOpcoes;
    for (Opcao* opcao : {dentro_, novo_}) {
        if (!opcao->isVisibleTo(this)) continue;
        opcao->setGeometry(arredondar(x), arredondar(y), arredondar(larguraDasOpcoes),
                           Opcao::altura);
        y += Opcao::altura + entreOpcoes;
    }
    y += margemDasOpcoes - entreOpcoes + espaco;
    const QRectF area = dentro_->areaDoConteudo();
    trocar_->move(arredondar(area.right() - trocar_->width()),
                  arredondar((Opcao::altura - trocar_->height()) / 2.0));
    const double largura = salvar_->width() + espaco + cancelar_->width();
    salvar_->move(arredondar((width() - largura) / 2), arredondar(y));
    cancelar_->move(arredondar((width() - largura) / 2 + salvar_->width() + espaco), arredondar(y));
}

void OndeSalvar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double titulo = QFontMetricsF(fonteDoTitulo()).lineSpacing();
    p.setFont(fonteDoTitulo());
    p.setPen(Qt::white);
    p.drawText(QRectF(0, acima, width(), titulo), Qt::AlignCenter | Qt::TextSingleLine,
               QStringLiteral("Onde salvar?"));
    const QFont fonte = fonteDoDestino();
    p.setFont(fonte);
    p.setPen(Color::apagado);
    p.drawText(QRectF(0, acima + titulo + espaco, width(), QFontMetricsF(fonte).lineSpacing()),
               Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(fonte).elidedText(QString::fromStdString(m_.destinoTexto()),
                                               Qt::ElideMiddle, width()));
}

}  // namespace FeskNotch
