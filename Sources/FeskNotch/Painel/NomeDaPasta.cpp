#include "FeskNotch/Painel/NomeDaPasta.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <vector>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/CampoQueMarcaTudo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Paragrafo.h"

namespace FeskNotch {

namespace {

constexpr double espaco = 8;
constexpr double acima = 8;
constexpr double larguraDoCampo = 280;
constexpr double alturaDoCampo = 40;
constexpr double margemDoCampo = 6;

QFont fonteDoTitulo() {
    return Fontes::sistema(14, Fontes::seminegrito);
}
QFont fonteDaDica() {
    return Fontes::sistema(12);
}

bool paraSoltos(const Modelo& m) {
    const auto& pedidos = m.pedidosDeNome();
    return !pedidos.empty() && pedidos.front().caso == Modelo::PedidoDeNome::soltos;
}

}  // namespace

NomeDaPasta::NomeDaPasta(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      campo_(new CampoQueMarcaTudo(
          QString::fromStdString(m.nomeNovaPasta()), m.ambiente().agenda,
          [this](const QString& texto) { m_.nomeNovaPasta(texto.toStdString()); },
          [this] { m_.salvarNome(); }, this)),
      salvar_(new Botao(QStringLiteral("Salvar"), true, false, this)),
      pastaExistente_(new Botao(QStringLiteral("Pôr numa pasta existente"), false, false, this)),
      cancelar_(new Botao(QStringLiteral("Cancelar"), false, false, this)) {
    connect(salvar_, &Botao::clicked, this, [this] { m_.salvarNome(); });
    connect(pastaExistente_, &Botao::clicked, this, [this] { m_.escolherPastaParaSoltos(); });
    connect(cancelar_, &Botao::clicked, this, [this] { m_.cancelarNome(); });
    connect(&m_, &Modelo::alterouNomeNovaPasta, this,
            [this] { campo_->mostrar(QString::fromStdString(m_.nomeNovaPasta())); });
    // The question on screen can change without a change of screen (the next one after an
    // answer), and the pending questions announce nothing of their own.
    connect(&m_, &Modelo::mudou, this, &NomeDaPasta::atualizar);
    pastaExistente_->setVisible(paraSoltos(m_));
}

QStringList NomeDaPasta::dica() const {
    return Paragrafo::linhas(QString::fromStdString(m_.dicaDoNome()), fonteDaDica(), width());
}

void NomeDaPasta::atualizar() {
    pastaExistente_->setVisible(paraSoltos(m_));
    dispor();
    update();
}

void NomeDaPasta::resizeEvent(QResizeEvent*) {
    dispor();
}

void NomeDaPasta::dispor() {
    const double titulo = QFontMetricsF(fonteDoTitulo()).lineSpacing();
    const double yDoCampo =
        acima + titulo + espaco + Paragrafo::altura(dica(), fonteDaDica()) + espaco + margemDoCampo;
    campo_->setGeometry(
        QRectF((width() - larguraDoCampo) / 2, yDoCampo, larguraDoCampo, alturaDoCampo).toRect());

    std::vector<Botao*> botoes;
    for (Botao* botao : {salvar_, pastaExistente_, cancelar_})
        if (botao->isVisibleTo(this)) botoes.push_back(botao);
    double largura = espaco * (static_cast<double>(botoes.size()) - 1);
    for (const Botao* botao : botoes)
        largura += botao->width();
    double x = (width() - largura) / 2;
    const double yDosBotoes = yDoCampo + alturaDoCampo + margemDoCampo + espaco;
    for (Botao* botao : botoes) {
        botao->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(yDosBotoes)));
        x += botao->width() + espaco;
    }
}

void NomeDaPasta::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double titulo = QFontMetricsF(fonteDoTitulo()).lineSpacing();
    p.setPen(Qt::white);
    Paragrafo::desenhar(p, QRectF(0, acima, width(), titulo), {QStringLiteral("Nome da pasta")},
                        fonteDoTitulo(), Qt::AlignHCenter);
    p.setPen(Color::apagado);
    Paragrafo::desenhar(p, QRectF(0, acima + titulo + espaco, width(), height()), dica(),
                        fonteDaDica(), Qt::AlignHCenter);
}

}  // namespace FeskNotch
