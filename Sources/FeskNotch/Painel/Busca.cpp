#include "FeskNotch/Painel/Busca.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Girador.h"
#include "FeskNotch/Painel/LinhaDoBackup.h"
#include "FeskNotch/Painel/LinhaDoRestauro.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double espaco = 8;
constexpr double espacoNaLista = 2;
constexpr double topoDaBarra = 6;
constexpr double alturaDaBarra = 42;
constexpr double margemDaBarra = 14;
constexpr double espacoNaBarra = 10;
constexpr double ladoDoGirador = 16 * 0.7;
constexpr double margemDoTextoVazio = 10;
const QString textoDoCampo = QStringLiteral("Buscar nos backups");
const QString atalho = QStringLiteral("⇧ Super Espaço");

QFont fonteDoCampo() {
    return Fontes::sistema(15);
}
QFont fonteDoAtalho() {
    return Fontes::sistema(11);
}
QFont fonteDoTextoVazio() {
    return Fontes::sistema(13);
}
QFont fonteDaDica() {
    return Fontes::sistema(12);
}

}  // namespace

Busca::Busca(Modelo& m, QWidget* parent)
    : QWidget(parent), m_(m), girador_(new Girador(ladoDoGirador, this)) {
    if (!m_.retrato()) {
        campo_ = new QLineEdit(this);
        campo_->setFrame(false);
        campo_->setFont(fonteDoCampo());
        campo_->setPlaceholderText(textoDoCampo);
        QPalette paleta = Color::paletaEscura();
        paleta.setColor(QPalette::Base, Qt::transparent);
        paleta.setColor(QPalette::PlaceholderText, Color::branco(0.5));
        campo_->setPalette(paleta);
        campo_->setText(QString::fromStdString(m_.busca()));
        campo_->installEventFilter(this);
        connect(campo_, &QLineEdit::textEdited, &m_,
                [this](const QString& texto) { m_.busca(texto.toStdString()); });
        connect(campo_, &QLineEdit::returnPressed, this, &Busca::confirmar);
    }
    connect(&m_, &Modelo::alterouBusca, this, [this] {
        // Only a different text is written back, so typing keeps its cursor and selection.
        const QString texto = QString::fromStdString(m_.busca());
        if (campo_ && campo_->text() != texto) campo_->setText(texto);
        dispor();
    });
    for (const auto sinal : {&Modelo::alterouBuscando, &Modelo::alterouErroBusca,
                             &Modelo::alterouEscolhendoParaSoltos})
        connect(&m_, sinal, this, &Busca::dispor);
    connect(&m_, &Modelo::alterouResultados, this, &Busca::refazerLinhas);
    connect(&m_, &Modelo::alterouSelecionado, this, &Busca::marcar);
    connect(&m_, &Modelo::alterouRestauros, this, &Busca::refazerRestauros);
    connect(&m_, &Modelo::alterouEscolhendoPadrao, this, [this] {
        refazerRestauros();
        refazerLinhas();
    });
    refazerRestauros();
    refazerLinhas();
}

Busca::~Busca() = default;

void Busca::confirmar() {
    if (!m_.escolhendoPadrao()) {
        m_.baixarSelecionado();
    } else if (!m_.resultados().empty()) {
        m_.definirPadrao(m_.resultados().front());
    }
}

QString Busca::textoVazio() const {
    if (m_.erroBusca()) return QString::fromStdString(*m_.erroBusca());
    if (!m_.resultados().empty() || m_.buscando()) return {};
    return m_.busca().empty() ? QStringLiteral("Nenhum backup ainda")
                              : QStringLiteral("Nenhum backup com esse nome");
}

QString Busca::dica() const {
    if (m_.escolhendoParaSoltos())
        return QStringLiteral("Clique na pasta onde os arquivos vão entrar");
    if (m_.escolhendoPadrao()) return QStringLiteral("Clique no backup que vai ser a pasta padrão");
    return QStringLiteral("Arraste para uma pasta para restaurar");
}

QRectF Busca::barra() const {
    return {0, topoDaBarra, static_cast<double>(width()), alturaDaBarra};
}

QRectF Busca::caixaDoAtalho() const {
    if (!m_.busca().empty()) return {};
    const QFontMetricsF medida(fonteDoAtalho());
    const QSizeF tamanho(medida.horizontalAdvance(atalho) + 12, medida.height() + 2);
    const QRectF b = barra();
    return {{b.right() - margemDaBarra - tamanho.width(), b.center().y() - tamanho.height() / 2},
            tamanho};
}

void Busca::refazerRestauros() {
    const auto& lista = m_.escolhendoPadrao() ? Modelo::Restauros{} : m_.restauros();
    // Rows are kept by position: a row only changes what it shows.
    while (restauros_.size() > lista.size()) {
        delete restauros_.back();
        restauros_.pop_back();
    }
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (i < restauros_.size()) {
            restauros_[i]->restauracao(lista[i]);
        } else {
            restauros_.push_back(new LinhaDoRestauro(lista[i], this));
            restauros_.back()->show();
        }
    }
    dispor();
}

void Busca::refazerLinhas() {
    // A row may be the one whose click changed the results: it goes once that click returns.
    for (auto* linha : linhas_) {
        linha->hide();
        linha->deleteLater();
    }
    linhas_.clear();
    const auto& resultados = m_.resultados();
    const auto quantas = std::min<std::size_t>(resultados.size(), linhasNoMaximo);
    for (std::size_t i = 0; i < quantas; ++i) {
        auto* linha = new LinhaDoBackup(m_, resultados[i], this);
        linha->escolhendo(m_.escolhendoPadrao());
        linhas_.push_back(linha);
        linha->show();
    }
    marcar();
    dispor();
}

void Busca::marcar() {
    for (auto* linha : linhas_)
        linha->marcado(!m_.escolhendoPadrao() && m_.selecionado() == linha->backup().id);
}

void Busca::dispor() {
    const QRectF b = barra();
    double direita = b.right() - margemDaBarra;
    if (const QRectF atalhoCaixa = caixaDoAtalho(); !atalhoCaixa.isEmpty())
        direita = atalhoCaixa.left() - espacoNaBarra;
    girador_->setVisible(m_.buscando());
    if (m_.buscando()) {
        girador_->move(static_cast<int>(direita - girador_->width()),
                       static_cast<int>(std::lround(b.center().y() - girador_->height() / 2.0)));
        direita -= girador_->width() + espacoNaBarra;
    }
    if (campo_) {
        const double esquerda = b.left() + margemDaBarra + 18 + espacoNaBarra;
        const double alturaDoCampo = QFontMetricsF(fonteDoCampo()).height() + 6;
        campo_->setGeometry(QRectF(esquerda, b.center().y() - alturaDoCampo / 2,
                                   std::max(0.0, direita - esquerda), alturaDoCampo)
                                .toRect());
    }

    double y = b.bottom() + espaco;
    for (auto* linha : restauros_) {
        const int altura = LinhaDoRestauro::altura(linha->restauracao());
        linha->setGeometry(0, static_cast<int>(y), width(), altura);
        y += altura + espaco;
    }
    if (!textoVazio().isEmpty())
        y += QFontMetricsF(fonteDoTextoVazio()).height() + 2 * margemDoTextoVazio + espacoNaLista;
    for (auto* linha : linhas_) {
        linha->setGeometry(0, static_cast<int>(y), width(), LinhaDoBackup::altura);
        y += LinhaDoBackup::altura + espacoNaLista;
    }
    update();
}

void Busca::resizeEvent(QResizeEvent*) {
    dispor();
}

void Busca::showEvent(QShowEvent*) {
    if (!campo_) return;
    focar_ = m_.ambiente().agenda.depois(0.15, [this] {
        campo_->setFocus(Qt::OtherFocusReason);
        focar_.reset();
    });
}

bool Busca::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == campo_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        foco_ = e->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(alvo, e);
}

void Busca::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = barra();
    QPainterPath fundo;
    fundo.addRoundedRect(b, 12, 12);
    p.fillPath(fundo, Color::fraco);
    if (foco_) {
        // The stroke centred on the edge would be cut in half by the panel's clip.
        p.setPen(QPen(Color::branco(0.5), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
    }
    const QPointF centroDaLupa(b.left() + margemDaBarra + 9, b.center().y());
    Simbolos::desenhar(p, "magnifyingglass", Simbolos::caixa(centroDaLupa, 15), Fontes::normal,
                       Color::apagado);
    const int umaLinha = Qt::AlignVCenter | Qt::TextSingleLine;
    if (!campo_) {
        const double esquerda = centroDaLupa.x() + 9 + espacoNaBarra;
        p.setFont(fonteDoCampo());
        p.setPen(Color::branco(0.5));
        p.drawText(QRectF(esquerda, b.top(), b.right() - margemDaBarra - esquerda, b.height()),
                   Qt::AlignLeft | umaLinha, textoDoCampo);
    }
    if (const QRectF atalhoCaixa = caixaDoAtalho(); !atalhoCaixa.isEmpty()) {
        p.setPen(QPen(Color::branco(0.2), 1));
        p.drawRoundedRect(atalhoCaixa, 5, 5);
        p.setFont(fonteDoAtalho());
        p.setPen(Color::branco(0.5));
        p.drawText(atalhoCaixa, Qt::AlignCenter | Qt::TextSingleLine, atalho);
    }

    double y = b.bottom() + espaco;
    for (const auto* linha : restauros_)
        y += linha->height() + espaco;
    if (const QString vazio = textoVazio(); !vazio.isEmpty()) {
        const QFontMetricsF medida(fonteDoTextoVazio());
        const QRectF caixa(margemDoTextoVazio, y + margemDoTextoVazio,
                           width() - 2 * margemDoTextoVazio, medida.height());
        p.setFont(fonteDoTextoVazio());
        p.setPen(Color::apagado);
        p.drawText(caixa, Qt::AlignLeft | umaLinha,
                   medida.elidedText(vazio, Qt::ElideRight, caixa.width(), Qt::TextSingleLine));
    }

    const QFontMetricsF medidaDaDica(fonteDaDica());
    p.setFont(fonteDaDica());
    p.setPen(Color::apagado);
    p.drawText(QRectF(0, height() - medidaDaDica.height(), width(), medidaDaDica.height()),
               Qt::AlignHCenter | umaLinha, dica());
}

}  // namespace FeskNotch
