#include "FeskNotch/Painel/Espiada.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/PastaComSeta.h"

namespace FeskNotch {

namespace Formato = FeskCore::Formato;

namespace {

constexpr double espaco = 7;
constexpr double espacoNaLinha = 10;
constexpr double alturaDaBarra = 4;
// Room above and below the bar for its glow.
constexpr int folgaDoBrilho = 4;

QFont fonteDoNome() {
    return Fontes::sistema(13, Fontes::seminegrito);
}
QFont fonteDaContagem() {
    return Fontes::sistema(13);
}
QFont fonteDeBaixo() {
    return Fontes::sistema(12);
}

}  // namespace

Espiada::Espiada(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      pasta_(new PastaComSeta(true, this)),
      barra_(new Barra(m.fracao(), alturaDaBarra, Color::destaque(), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const auto sinal :
         {&Modelo::alterouItens, &Modelo::alterouRestauros, &Modelo::alterouConferenciaFim,
          &Modelo::alterouVelocidade, &Modelo::alterouFaltam})
        connect(&m_, sinal, this, &Espiada::atualizar);
    atualizar();
}

std::string Espiada::contagem(const Modelo& m) {
    const ItemFila* ativo = m.itemAtivo();
    if (ativo && ativo->arquivosTotal > 0)
        return Formato::numero(ativo->arquivosProntos) + " de " +
               Formato::numero(ativo->arquivosTotal);
    return Formato::parteDe(m.feitoGeral(), m.totalGeral());
}

std::string Espiada::nome(const Modelo& m) {
    if (const ItemFila* ativo = m.itemAtivo()) return ativo->nome;
    const auto& restauros = m.restauros();
    const auto restauro = std::find_if(restauros.begin(), restauros.end(),
                                       [](const Restauracao& r) { return !r.terminou; });
    return restauro != restauros.end() ? restauro->nome : "fesk.notch";
}

std::string Espiada::velocidade(const Modelo& m) {
    if (m.conferenciaFim()) return "conferindo os arquivos";
    if (m.soPausados()) return "pausado";
    if (m.velocidade() > 0) return Formato::velocidade(m.velocidade());
    return "medindo…";
}

std::string Espiada::tempo(const Modelo& m) {
    if (m.conferenciaFim() || m.soPausados() || !m.faltam()) return {};
    return "faltam " + Formato::duracao(*m.faltam());
}

QRectF Espiada::linhaDeCima() const {
    return {0, 0, static_cast<double>(width()), QFontMetricsF(fonteDoNome()).height()};
}

QRectF Espiada::linhaDeBaixo() const {
    const double topo = linhaDeCima().bottom() + espaco + alturaDaBarra + espaco;
    return {0, topo, static_cast<double>(width()), QFontMetricsF(fonteDeBaixo()).height()};
}

void Espiada::atualizar() {
    pasta_->subindo(m_.itemAtivo() != nullptr);
    barra_->cor(Color::destaque());
    barra_->fracao(m_.fracao());
    update();
}

void Espiada::resizeEvent(QResizeEvent*) {
    const QRectF cima = linhaDeCima();
    pasta_->move(0, static_cast<int>(std::lround(cima.center().y() - PastaComSeta::altura / 2.0)));
    const int topoDaBarra = static_cast<int>(std::lround(cima.bottom() + espaco));
    barra_->setGeometry(0, topoDaBarra - folgaDoBrilho, width(),
                        static_cast<int>(alturaDaBarra) + 2 * folgaDoBrilho);
}

void Espiada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int umaLinha = Qt::AlignVCenter | Qt::TextSingleLine;

    const QRectF cima = linhaDeCima();
    const QString contagemTexto = QString::fromStdString(contagem(m_));
    p.setFont(fonteDaContagem());
    p.setPen(Color::apagado);
    p.drawText(cima, Qt::AlignRight | umaLinha, contagemTexto);
    const double larguraDaContagem =
        QFontMetricsF(fonteDaContagem()).horizontalAdvance(contagemTexto);
    const double inicioDoNome = PastaComSeta::largura + espacoNaLinha;
    const double larguraDoNome =
        std::max(0.0, cima.width() - inicioDoNome - espacoNaLinha - larguraDaContagem);
    p.setFont(fonteDoNome());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(inicioDoNome, cima.top(), larguraDoNome, cima.height()),
               Qt::AlignLeft | umaLinha,
               QFontMetricsF(fonteDoNome())
                   .elidedText(QString::fromStdString(nome(m_)), Qt::ElideRight, larguraDoNome,
                               Qt::TextSingleLine));

    const QRectF baixo = linhaDeBaixo();
    p.setFont(fonteDeBaixo());
    p.setPen(Color::apagado);
    p.drawText(baixo, Qt::AlignLeft | umaLinha, QString::fromStdString(velocidade(m_)));
    p.drawText(baixo, Qt::AlignRight | umaLinha, QString::fromStdString(tempo(m_)));
}

}  // namespace FeskNotch
