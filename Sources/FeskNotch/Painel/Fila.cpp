#include "FeskNotch/Painel/Fila.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/LinhaDaFila.h"
#include "FeskNotch/Painel/Paragrafo.h"

namespace FeskNotch {

namespace Formato = FeskCore::Formato;

namespace {

constexpr double espaco = 7;
constexpr double acima = 6;
constexpr double alturaDaBarra = 4;
// Room above and below the bar for its glow.
constexpr int folgaDoBrilho = 4;
constexpr double acimaDasLinhas = 4;
constexpr double entreLinhas = 4;
// Points scrolled by one notch of a wheel.
constexpr double passoDaRoda = 40;

QFont fonteDoTitulo() {
    return Fontes::sistema(13, Fontes::seminegrito);
}
QFont fonteDosBytes() {
    return Fontes::sistema(13);
}
QFont fontePequena() {
    return Fontes::sistema(12);
}

int arredondar(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

Fila::Fila(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      barra_(new Barra(m.fracao(), alturaDaBarra, Color::destaque(), this)),
      janela_(m.retrato() ? nullptr : new QWidget(this)),
      pilha_(new QWidget(janela_ ? janela_ : this)),
      rolagem_(0, 350, QEasingCurve::InOutCubic, this) {
    // A screenshot model's rows are drawn in full: they do not scroll.
    if (!janela_) janela_ = pilha_;
    janela_->installEventFilter(this);
    connect(&rolagem_, &Animacao::mudou, this, &Fila::dispor);
    connect(&m_, &Modelo::alterouItens, this, &Fila::sincronizarLinhas);
    connect(&m_, &Modelo::alterouCancelando, this, &Fila::sincronizarLinhas);
    connect(&m_, &Modelo::mudou, this, [this] {
        barra_->cor(Color::destaque());
        barra_->fracao(m_.fracao());
        dispor();
        update();
    });
    sincronizarLinhas();
}

std::string Fila::titulo(const Modelo& m) {
    const auto ativos = std::count_if(m.itens().begin(), m.itens().end(),
                                      [](const ItemFila& item) { return item.estado.ativo(); });
    return ativos == 1 ? "1 pasta na fila" : std::to_string(ativos) + " pastas na fila";
}

std::string Fila::velocidade(const Modelo& m) {
    if (!m.enviando() || m.soPausados()) return "pausado";
    return m.velocidade() > 0 ? Formato::velocidade(m.velocidade()) : "medindo…";
}

std::string Fila::tempo(const Modelo& m) {
    if (!m.enviando() || m.soPausados() || !m.faltam()) return {};
    return "faltam " + Formato::duracao(*m.faltam());
}

QStringList Fila::avisos() const {
    QStringList avisos;
    if (m_.esperandoConexao())
        avisos << (m_.dormindo()
                       ? QStringLiteral(
                             "O computador está dormindo: o envio continua quando ele acordar.")
                       : QStringLiteral("Sem internet: o envio continua quando a conexão voltar."));
    if (m_.esperandoRede())
        avisos << QStringLiteral(
            "Pausado no roteador do celular: continua quando o computador sair dele.");
    return avisos;
}

LinhaDaFila* Fila::linha(const QUuid& id) const {
    const auto achada = linhas_.find(id);
    return achada == linhas_.end() ? nullptr : achada->second;
}

void Fila::sincronizarLinhas() {
    std::map<QUuid, LinhaDaFila*> antes;
    antes.swap(linhas_);
    for (const ItemFila& item : m_.itens()) {
        if (linhas_.count(item.id)) continue;
        const auto achada = antes.find(item.id);
        LinhaDaFila* linha = nullptr;
        if (achada != antes.end()) {
            linha = achada->second;
            antes.erase(achada);
            linha->item(item);
        } else {
            linha = new LinhaDaFila(item, m_, pilha_);
            linha->show();
        }
        linhas_[item.id] = linha;
    }
    // Later: the button clicked may be in a row that its action removed.
    for (const auto& [id, linha] : antes) {
        linha->hide();
        linha->deleteLater();
    }
    dispor();
    update();

    const ItemFila* ativo = m_.itemAtivo();
    const std::optional<QUuid> id = ativo ? std::optional(ativo->id) : std::nullopt;
    if (id == ativo_) return;
    ativo_ = id;
    if (id && !m_.retrato()) rolarPara(linha(*id)->y());
}

double Fila::rolagemMaxima() const {
    return std::max(0, pilha_->height() - janela_->height());
}

void Fila::rolarPara(double y) {
    rolagem_.ir(std::clamp(y, 0.0, rolagemMaxima()));
}

bool Fila::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto != janela_ || evento->type() != QEvent::Wheel || m_.retrato())
        return QWidget::eventFilter(objeto, evento);
    const auto* roda = static_cast<QWheelEvent*>(evento);
    const double passo = roda->pixelDelta().isNull() ? roda->angleDelta().y() / 120.0 * passoDaRoda
                                                     : roda->pixelDelta().y();
    rolagem_.definir(std::clamp(rolagem_.valor() - passo, 0.0, rolagemMaxima()));
    return true;
}

void Fila::resizeEvent(QResizeEvent*) {
    dispor();
}

void Fila::dispor() {
    double y = acima + QFontMetricsF(fonteDoTitulo()).lineSpacing() + espaco;
    barra_->setGeometry(0, arredondar(y) - folgaDoBrilho, width(),
                        arredondar(alturaDaBarra) + 2 * folgaDoBrilho);
    y += alturaDaBarra + espaco + QFontMetricsF(fontePequena()).lineSpacing() + espaco;
    for (const QString& aviso : avisos())
        y += Paragrafo::altura(Paragrafo::linhas(aviso, fontePequena(), width()), fontePequena()) +
             espaco;
    y += acimaDasLinhas;

    double alturaDasLinhas = 0;
    for (const ItemFila& item : m_.itens()) {
        LinhaDaFila* linha = linhas_.at(item.id);
        const double altura = linha->altura(width());
        linha->setGeometry(0, arredondar(alturaDasLinhas), width(), arredondar(altura));
        alturaDasLinhas += altura + entreLinhas;
    }
    const int alturaDaPilha = arredondar(std::max(0.0, alturaDasLinhas - entreLinhas));
    if (janela_ == pilha_) {
        pilha_->setGeometry(0, arredondar(y), width(), alturaDaPilha);
        return;
    }
    janela_->setGeometry(0, arredondar(y), width(), std::max(0, height() - arredondar(y)));
    pilha_->resize(width(), alturaDaPilha);
    // Rows gone or shrunk may leave the list scrolled past its end.
    if (rolagem_.alvo() > rolagemMaxima()) rolagem_.definir(rolagemMaxima());
    pilha_->move(0, -arredondar(rolagem_.valor()));
}

void Fila::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int umaLinha = Qt::AlignVCenter | Qt::TextSingleLine;
    const QRectF cima(0, acima, width(), QFontMetricsF(fonteDoTitulo()).lineSpacing());
    const QString bytes =
        QString::fromStdString(Formato::parteDe(m_.feitoGeral(), m_.totalGeral()));
    p.setFont(fonteDosBytes());
    p.setPen(Color::apagado);
    p.drawText(cima, Qt::AlignRight | umaLinha, bytes);
    const double larguraDoTitulo =
        std::max(0.0, width() - QFontMetricsF(fonteDosBytes()).horizontalAdvance(bytes) - 8);
    p.setFont(fonteDoTitulo());
    p.setPen(Qt::white);
    p.drawText(
        QRectF(0, cima.top(), larguraDoTitulo, cima.height()), Qt::AlignLeft | umaLinha,
        QFontMetricsF(fonteDoTitulo())
            .elidedText(QString::fromStdString(titulo(m_)), Qt::ElideRight, larguraDoTitulo));

    const QFont pequena = fontePequena();
    double y = cima.bottom() + espaco + alturaDaBarra + espaco;
    const QRectF velocidadeRect(0, y, width(), QFontMetricsF(pequena).lineSpacing());
    p.setFont(pequena);
    p.setPen(Color::apagado);
    p.drawText(velocidadeRect, Qt::AlignLeft | umaLinha, QString::fromStdString(velocidade(m_)));
    p.drawText(velocidadeRect, Qt::AlignRight | umaLinha, QString::fromStdString(tempo(m_)));
    y = velocidadeRect.bottom() + espaco;
    for (const QString& aviso : avisos()) {
        const QStringList linhas = Paragrafo::linhas(aviso, pequena, width());
        Paragrafo::desenhar(p, QRectF(0, y, width(), height()), linhas, pequena, Qt::AlignLeft);
        y += Paragrafo::altura(linhas, pequena) + espaco;
    }
}

}  // namespace FeskNotch
