#include "FeskNotch/Painel/LinhaDaFila.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/BotaoRedondo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/EtiquetaCompacta.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Paragrafo.h"
#include "FeskNotch/Painel/PastaComSeta.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace Formato = FeskCore::Formato;
using Caso = ItemFila::Estado::Caso;

namespace {

constexpr double margem = 8;
constexpr double acima = 7;
constexpr double abaixo = 8;
constexpr double alturaDaLinha = 26;
constexpr double recuo = 24;
constexpr double espaco = 8;
constexpr double larguraDoIcone = 16;
constexpr double alturaDaBarra = 3;
// Room above and below the bar for its glow.
constexpr int folgaDoBrilho = 4;
constexpr double opacidadeCancelada = 0.45;
// The least room between the question and its answers, and between its two lines when the
// answers leave it no room beside them.
constexpr double antesDasRespostas = 4;
constexpr double entreAsLinhasDaPergunta = 4;

QFont fonteDoRotulo() {
    return Fontes::sistema(13, Fontes::seminegrito);
}
QFont fontePequena(int peso = Fontes::normal) {
    return Fontes::sistema(12, peso);
}
double alturaDoArquivo() {
    return 3 + QFontMetricsF(fontePequena()).lineSpacing() + 3;
}
QString textoDaPergunta() {
    return QStringLiteral("O que já subiu:");
}

int arredondar(double v) {
    return static_cast<int>(std::lround(v));
}

bool mostraArquivos(const ItemFila& item) {
    return item.estado.caso() == Caso::enviando && !item.arquivos.empty();
}

}  // namespace

LinhaDaFila::LinhaDaFila(const ItemFila& item, Modelo& m, QWidget* parent)
    : QWidget(parent),
      item_(item),
      m_(m),
      pasta_(new PastaComSeta(true, this)),
      barra_(new Barra(0, alturaDaBarra, Color::destaque(), this)) {
    const std::pair<QString, bool> respostas[] = {{QStringLiteral("Manter"), false},
                                                  {QStringLiteral("Excluir do fesk.drive"), true},
                                                  {QStringLiteral("Voltar"), false}};
    for (const auto& [titulo, excluir] : respostas) {
        auto* botao = new Botao(titulo, false, true, this);
        const bool voltar = titulo == QStringLiteral("Voltar");
        connect(botao, &Botao::clicked, this, [this, voltar, excluir = excluir] {
            // "Voltar" only closes the question: the item stays as the question left it.
            if (voltar) {
                m_.cancelando(std::nullopt);
            } else {
                m_.confirmarCancelar(item_.id, excluir);
            }
        });
        pergunta_.push_back(botao);
    }
    this->item(item);
}

std::string LinhaDaFila::situacao(const ItemFila& item) {
    switch (item.estado.caso()) {
        case Caso::esperando:
            return item.total < 1 ? "na fila" : "na fila, " + Formato::tamanho(item.total);
        case Caso::preparando:
            return "lendo a pasta";
        case Caso::enviando:
            return Formato::parteDe(item.feito, item.total);
        case Caso::pausado:
            return item.total < 1 ? "pausada"
                                  : "pausada, " + Formato::parteDe(item.feito, item.total);
        case Caso::concluido:
            return Formato::tamanho(item.total);
        case Caso::cancelado:
            return "cancelada";
        case Caso::falhou:
            return item.estado.texto();
    }
    return {};
}

std::string LinhaDaFila::progresso(const FeskCore::Andamento::Arquivo& arquivo) {
    if (arquivo.conferido) return "conferido";
    if (arquivo.feito < arquivo.tamanho)
        return std::to_string(arquivo.feito * 100 / std::max<std::int64_t>(arquivo.tamanho, 1)) +
               "%";
    return "conferindo";
}

std::vector<LinhaDaFila::Acao> LinhaDaFila::acoes(Caso caso) {
    const Acao cancelar{"xmark", QStringLiteral("Cancelar"), &LinhaDaFila::pedirCancelar};
    switch (caso) {
        case Caso::esperando:
        case Caso::preparando:
        case Caso::enviando:
            return {{"pause.fill", QStringLiteral("Pausar"), &LinhaDaFila::pausarOuContinuar},
                    cancelar};
        case Caso::pausado:
            return {{"play.fill", QStringLiteral("Continuar"), &LinhaDaFila::pausarOuContinuar},
                    cancelar};
        case Caso::falhou:
            return {
                {"play.fill", QStringLiteral("Tentar de novo"), &LinhaDaFila::pausarOuContinuar},
                cancelar};
        case Caso::cancelado:
            return {{"xmark", QStringLiteral("Tirar da lista"), &LinhaDaFila::tirarDaLista}};
        case Caso::concluido:
            return {};
    }
    return {};
}

void LinhaDaFila::pausarOuContinuar() {
    m_.pausarOuContinuar(item_.id);
}

void LinhaDaFila::pedirCancelar() {
    m_.pedirCancelar(item_.id);
}

void LinhaDaFila::tirarDaLista() {
    m_.tirarDaLista(item_.id);
}

bool LinhaDaFila::perguntando() const {
    return m_.cancelando() == item_.id;
}

void LinhaDaFila::item(const ItemFila& novo) {
    item_ = novo;
    const Caso caso = item_.estado.caso();
    pasta_->setVisible(caso == Caso::enviando);
    barra_->setVisible(item_.estado.ativo());
    barra_->fracao(item_.total < 1
                       ? 0.0
                       : static_cast<double>(item_.feito) / static_cast<double>(item_.total));
    barra_->cor(caso == Caso::pausado ? Color::apagado : Color::destaque());
    for (Botao* botao : pergunta_)
        botao->setVisible(perguntando());
    refazerBotoes();
    dispor();
    update();
}

void LinhaDaFila::refazerBotoes() {
    const auto novas = acoes(item_.estado.caso());
    if (novas == acoesMostradas_) return;
    // Later: the button clicked may be the one whose action changed the item.
    for (BotaoRedondo* botao : botoes_) {
        botao->hide();
        botao->deleteLater();
    }
    botoes_.clear();
    acoesMostradas_ = novas;
    for (const Acao& acao : acoesMostradas_) {
        auto* botao = new BotaoRedondo(acao.icone, acao.ajuda, this);
        connect(botao, &BotaoRedondo::clicked, this, acao.fazer);
        if (item_.estado.caso() == Caso::cancelado) {
            auto* efeito = new QGraphicsOpacityEffect(botao);
            efeito->setOpacity(opacidadeCancelada);
            botao->setGraphicsEffect(efeito);
        }
        botao->show();
        botoes_.push_back(botao);
    }
}

QStringList LinhaDaFila::motivo(double largura) const {
    if (!item_.motivo) return {};
    return Paragrafo::linhas(QString::fromStdString(*item_.motivo), fontePequena(),
                             largura - 2 * margem - recuo, 2);
}

bool LinhaDaFila::perguntaSobreAsRespostas(double largura) const {
    double respostas = espaco * static_cast<double>(pergunta_.size() - 1);
    for (const Botao* botao : pergunta_)
        respostas += botao->width();
    const double aoLado = largura - 2 * margem - recuo - respostas - antesDasRespostas;
    return QFontMetricsF(fontePequena()).horizontalAdvance(textoDaPergunta()) > aoLado;
}

double LinhaDaFila::topoDaPergunta() const {
    return acima + alturaDaLinha + espaco;
}

double LinhaDaFila::topoDasRespostas(double largura) const {
    double y = topoDaPergunta();
    if (perguntaSobreAsRespostas(largura))
        y += QFontMetricsF(fontePequena()).lineSpacing() + entreAsLinhasDaPergunta;
    return y;
}

double LinhaDaFila::topoDaBarra(double largura) const {
    double y = acima + alturaDaLinha;
    if (perguntando()) y = topoDasRespostas(largura) + pergunta_.front()->height();
    return y + 6;
}

double LinhaDaFila::topoDoMotivo(double largura) const {
    double y = topoDaBarra(largura) - 6;
    if (item_.estado.ativo()) y += 6 + alturaDaBarra;
    return y + 4;
}

double LinhaDaFila::topoDosArquivos(double largura) const {
    double y = topoDoMotivo(largura) - 4;
    if (item_.motivo) y += 4 + Paragrafo::altura(motivo(largura), fontePequena());
    return y + 4;
}

double LinhaDaFila::altura(double largura) const {
    double y = topoDaBarra(largura) - 6;
    if (item_.estado.ativo()) y += 6 + alturaDaBarra;
    if (item_.motivo) y += 4 + Paragrafo::altura(motivo(largura), fontePequena());
    if (mostraArquivos(item_))
        y += 4 + alturaDoArquivo() * static_cast<double>(item_.arquivos.size());
    return std::ceil(y + abaixo);
}

void LinhaDaFila::resizeEvent(QResizeEvent*) {
    dispor();
}

void LinhaDaFila::dispor() {
    const double meio = acima + alturaDaLinha / 2;
    pasta_->move(arredondar(margem + (larguraDoIcone - PastaComSeta::largura) / 2),
                 arredondar(meio - PastaComSeta::altura / 2.0));
    double x = width() - margem;
    for (auto it = botoes_.rbegin(); it != botoes_.rend(); ++it) {
        x -= (*it)->width();
        (*it)->move(arredondar(x), arredondar(meio - (*it)->height() / 2.0));
        x -= espaco;
    }
    x = width() - margem;
    for (auto it = pergunta_.rbegin(); it != pergunta_.rend(); ++it) {
        x -= (*it)->width();
        (*it)->move(arredondar(x), arredondar(topoDasRespostas(width())));
        x -= espaco;
    }
    barra_->setGeometry(
        arredondar(margem + recuo), arredondar(topoDaBarra(width())) - folgaDoBrilho,
        arredondar(width() - 2 * margem - recuo), arredondar(alturaDaBarra) + 2 * folgaDoBrilho);
}

void LinhaDaFila::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Caso caso = item_.estado.caso();
    if (caso == Caso::cancelado) p.setOpacity(opacidadeCancelada);
    if (caso == Caso::enviando) {
        QPainterPath fundo;
        fundo.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(fundo, Color::branco(0.06));
    }
    const double largura = width() - 2 * margem;
    const QRectF linha(margem, acima, largura, alturaDaLinha);
    if (caso != Caso::enviando)
        Simbolos::desenhar(p, "folder.fill",
                           Simbolos::caixa({margem + larguraDoIcone / 2, linha.center().y()}, 13),
                           Fontes::normal, Color::branco(0.7));

    // The state line sits left of the buttons; the label takes what is left, shortened.
    double direita = linha.right();
    if (!botoes_.empty()) direita = botoes_.front()->x() - espaco;
    const double inicio = margem + larguraDoIcone + espaco;
    const double livre = std::max(0.0, direita - inicio);
    const QString estado = QString::fromStdString(situacao(item_));
    const QFont fonteDoEstado =
        fontePequena(caso == Caso::concluido ? Fontes::seminegrito : Fontes::normal);
    const QString rotulo = QString::fromStdString(item_.rotulo());
    const double larguraDoRotulo = QFontMetricsF(fonteDoRotulo()).horizontalAdvance(rotulo);
    double larguraDoEstado = caso == Caso::concluido
                                 ? EtiquetaCompacta::largura(fonteDoEstado, estado)
                                 : QFontMetricsF(fonteDoEstado).horizontalAdvance(estado);
    larguraDoEstado = std::min(larguraDoEstado, std::max(livre / 2, livre - 6 - larguraDoRotulo));
    const QRectF caixaDoEstado(direita - larguraDoEstado, linha.top(), larguraDoEstado,
                               linha.height());
    if (caso == Caso::concluido) {
        EtiquetaCompacta::desenhar(p, caixaDoEstado, Qt::AlignRight, "checkmark", estado,
                                   fonteDoEstado, Color::destaque());
    } else {
        p.setFont(fonteDoEstado);
        p.setPen(Color::apagado);
        p.drawText(
            caixaDoEstado, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(fonteDoEstado).elidedText(estado, Qt::ElideRight, larguraDoEstado));
    }
    const double espacoDoRotulo = std::max(0.0, livre - larguraDoEstado - 6);
    p.setFont(fonteDoRotulo());
    p.setPen(Qt::white);
    p.drawText(QRectF(inicio, linha.top(), espacoDoRotulo, linha.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(fonteDoRotulo()).elidedText(rotulo, Qt::ElideMiddle, espacoDoRotulo));

    const double dentro = margem + recuo;
    const double larguraDentro = largura - recuo;
    if (perguntando()) {
        // Beside the answers, centred on them, or on its own line above them.
        const QFont fonte = fontePequena();
        const double altura = perguntaSobreAsRespostas(width()) ? QFontMetricsF(fonte).lineSpacing()
                                                                : pergunta_.front()->height();
        p.setFont(fonte);
        p.setPen(Color::apagado);
        p.drawText(QRectF(dentro, topoDaPergunta(), larguraDentro, altura),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, textoDaPergunta());
    }
    if (item_.motivo) {
        p.setPen(Color::apagado);
        Paragrafo::desenhar(p, QRectF(dentro, topoDoMotivo(width()), larguraDentro, height()),
                            motivo(width()), fontePequena(), Qt::AlignLeft);
    }
    if (!mostraArquivos(item_)) return;
    const QFont fonte = fontePequena();
    const QFontMetricsF medida(fonte);
    double y = topoDosArquivos(width());
    for (const auto& arquivo : item_.arquivos) {
        const QRectF faixa(dentro, y + 3, larguraDentro, medida.lineSpacing());
        const QString texto = QString::fromStdString(progresso(arquivo));
        const QFont fonteDoProgresso =
            fontePequena(arquivo.conferido ? Fontes::seminegrito : Fontes::normal);
        const double larguraDoProgresso = std::max(
            80.0, arquivo.conferido ? EtiquetaCompacta::largura(fonteDoProgresso, texto)
                                    : QFontMetricsF(fonteDoProgresso).horizontalAdvance(texto));
        const QRectF caixaDoProgresso(faixa.right() - larguraDoProgresso, faixa.top(),
                                      larguraDoProgresso, faixa.height());
        if (arquivo.conferido) {
            EtiquetaCompacta::desenhar(p, caixaDoProgresso, Qt::AlignRight, "checkmark", texto,
                                       fonteDoProgresso, Color::destaque());
        } else {
            p.setFont(fonte);
            p.setPen(Color::apagado);
            p.drawText(caixaDoProgresso, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       texto);
        }
        const QString tamanho = QString::fromStdString(Formato::tamanho(arquivo.tamanho));
        const double larguraDoTamanho = medida.horizontalAdvance(tamanho);
        const double direitaDoTamanho = caixaDoProgresso.left() - 10;
        p.setFont(fonte);
        p.setPen(Color::apagado);
        p.drawText(QRectF(direitaDoTamanho - larguraDoTamanho, faixa.top(), larguraDoTamanho,
                          faixa.height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, tamanho);
        const double larguraDoNome =
            std::max(0.0, direitaDoTamanho - larguraDoTamanho - 10 - faixa.left());
        p.setPen(Color::branco(0.75));
        p.drawText(QRectF(faixa.left(), faixa.top(), larguraDoNome, faixa.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   medida.elidedText(QString::fromStdString(arquivo.nome), Qt::ElideMiddle,
                                     larguraDoNome));
        y += alturaDoArquivo();
    }
}

}  // namespace FeskNotch
