#include "FeskNotch/Painel/Raiz.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegion>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/AbasPrincipais.h"
#include "FeskNotch/Painel/AjustesVista.h"
#include "FeskNotch/Painel/Asas.h"
#include "FeskNotch/Painel/Busca.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Espiada.h"
#include "FeskNotch/Painel/Feito.h"
#include "FeskNotch/Painel/Fila.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/FormaDoNotch.h"
#include "FeskNotch/Painel/NomeDaPasta.h"
#include "FeskNotch/Painel/OndeSalvar.h"
#include "FeskNotch/Painel/Salvar.h"
#include "FeskNotch/Painel/Satelites.h"
#include "FeskNotch/Painel/Soltar.h"
#include "FeskNotch/Painel/Sombra.h"
#include "FeskNotch/Painel/Transicao.h"

namespace FeskNotch {

namespace {

bool espiandoTransferencia(const Modelo& m) {
    return m.espiando() && (m.enviando() || m.restaurando());
}

// Lays its one view out as the screen asks: the wings over the whole box, the peek under the
// notch, a screen's view under the notch strip.
class Conteudo : public QWidget {
public:
    enum class Tipo { asas, espiada, tela };

    Conteudo(Tipo tipo, QSizeF notch, QWidget* vista, QWidget* parent)
        : QWidget(parent), tipo_(tipo), notch_(notch), vista_(vista) {
        if (vista_) vista_->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (!vista_) return;
        const double n = notch_.height();
        switch (tipo_) {
            case Tipo::asas:
                vista_->setGeometry(rect());
                break;
            case Tipo::espiada:
                vista_->setGeometry(QRectF(22, n + 8, width() - 44, height() - n - 8).toRect());
                break;
            case Tipo::tela:
                vista_->setGeometry(QRectF(20, n, width() - 40, height() - n - 16).toRect());
                break;
        }
    }

private:
    Tipo tipo_;
    QSizeF notch_;
    QWidget* vista_;
};

// The main tabs over a screen's view (the view takes the rest of the height).
class ComAbas : public QWidget {
public:
    ComAbas(AbasPrincipais* abas, QWidget* vista) : abas_(abas), vista_(vista) {
        if (abas_) abas_->setParent(this);
        if (vista_) vista_->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int topo = abas_ ? AbasPrincipais::altura : 0;
        if (abas_) abas_->setGeometry(0, 0, width(), topo);
        if (vista_) vista_->setGeometry(0, topo, width(), height() - topo);
    }

private:
    AbasPrincipais* abas_;
    QWidget* vista_;
};

Conteudo::Tipo tipoPara(const Modelo& m) {
    if (m.tela() != Tela::recolhido) return Conteudo::Tipo::tela;
    return espiandoTransferencia(m) ? Conteudo::Tipo::espiada : Conteudo::Tipo::asas;
}

// A drag is taken only when it carries a local file, and only as a copy: an accepted move would
// let the dragging file manager delete the originals.
bool aceitavel(const QDropEvent& e) {
    if (!(e.possibleActions() & Qt::CopyAction) || !e.mimeData()->hasUrls()) return false;
    const auto urls = e.mimeData()->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

}  // namespace

Raiz::Raiz(Modelo& m, Geometria& g, QWidget* parent)
    : QWidget(parent),
      m_(m),
      g_(g),
      passo_(1, duracaoDaMola, molaDoNotch(), this),
      satelites_(new Satelites(m, this)) {
    setPalette(Color::paletaEscura());
    setFont(Fontes::sistema(13));
    setAcceptDrops(true);
    de_ = para_ = formaDoModelo();
    connect(&passo_, &Animacao::mudou, this, &Raiz::dispor);
    connect(satelites_, &Satelites::mudaram, this, &Raiz::desenhoMudou);
    connect(&m_, &Modelo::mudou, this, &Raiz::modeloMudou);
    for (const auto sinal : {&Geometria::alterouNotch, &Geometria::alterouTemNotch,
                             &Geometria::alterouTextoEscuroNaBarra}) {
        connect(&g_, sinal, this, [this] {
            tipoDoConteudo_ = -1;
            modeloMudou();
        });
    }
    refazerConteudo();
    dispor();
}

QWidget* Raiz::conteudo(Modelo& m, Geometria& g, QWidget* parent) {
    const auto tipo = tipoPara(m);
    QWidget* vista = nullptr;
    switch (m.tela()) {
        case Tela::recolhido:
            if (tipo == Conteudo::Tipo::espiada) {
                vista = new Espiada(m);
            } else {
                vista = new Asas(m, g.notch(), !g.temNotch());
            }
            break;
        case Tela::salvar:
            vista = new ComAbas(new AbasPrincipais(m), new Salvar);
            break;
        case Tela::soltar:
            vista = new Soltar(m);
            break;
        case Tela::nome:
            vista = new NomeDaPasta(m);
            break;
        case Tela::destino:
            vista = new OndeSalvar(m);
            break;
        case Tela::fila:
            vista = new ComAbas(new AbasPrincipais(m), new Fila(m));
            break;
        case Tela::feito:
            vista = new Feito(m);
            break;
        // The tabs are left out while picking a backup.
        case Tela::busca:
            vista =
                new ComAbas(m.escolhendoPadrao() ? nullptr : new AbasPrincipais(m), new Busca(m));
            break;
        case Tela::ajustes:
            vista = new AjustesVista(m);
            break;
    }
    return new Conteudo(tipo, g.notch(), vista, parent);
}

bool Raiz::fundindo() const {
    return !g_.temNotch() && m_.opcoes().fundirNaBarra.value_or(false) &&
           m_.tela() == Tela::recolhido && !espiandoTransferencia(m_);
}

Raiz::Forma Raiz::formaDoModelo() const {
    const QSizeF s = m_.tamanho(g_);
    return {s, m_.raio(g_), m_.tela() == Tela::recolhido ? 0.0 : 1.0,
            fundindo() ? 0.0 : s.height()};
}

Raiz::Forma Raiz::formaAtual() const {
    const double t = passo_.valor();
    const auto entre = [t](double a, double b) { return a + (b - a) * t; };
    return {{entre(de_.s.width(), para_.s.width()), entre(de_.s.height(), para_.s.height())},
            entre(de_.raio, para_.raio),
            entre(de_.sombra, para_.sombra),
            entre(de_.alturaPreta, para_.alturaPreta)};
}

QRectF Raiz::caixaDoNotch() const {
    return caixaDe(formaAtual());
}

QRectF Raiz::caixaDe(const Forma& forma) const {
    const double largura = forma.s.width() + 2 * aba;
    return {(width() - largura) / 2, 0, largura, forma.s.height()};
}

double Raiz::raioAtual() const {
    return formaAtual().raio;
}

QPainterPath Raiz::contorno() const {
    QRectF caixa = caixaDoNotch();
    caixa.setHeight(formaAtual().alturaPreta);
    return FormaDoNotch{raioAtual(), aba}.path(caixa);
}

QPainterPath Raiz::desenho() const {
    QPainterPath desenho = contorno();
    desenho.addPath(satelites_->desenho());
    return desenho;
}

QPainterPath Raiz::areaDeToque() const {
    // The shape the model asks for: a press during the spring lands where the panel is going.
    return FormaDoNotch{para_.raio, aba}.path(caixaDe(para_));
}

void Raiz::modeloMudou() {
    const Forma alvo = formaDoModelo();
    if (alvo != para_) {
        de_ = formaAtual();
        para_ = alvo;
        passo_.definir(0);
        passo_.ir(1);
    }
    refazerConteudo();
    dispor();
}

void Raiz::refazerConteudo() {
    const bool semAbas = m_.tela() == Tela::busca && m_.escolhendoPadrao();
    const int tipo =
        static_cast<int>(tipoPara(m_)) * 100 + static_cast<int>(m_.tela()) + (semAbas ? 1000 : 0);
    if (tipo != tipoDoConteudo_) {
        tipoDoConteudo_ = tipo;
        // An open screen's view leaves and enters with the transition; without animations, and
        // for the collapsed views, at once. Deleted later either way: the click that changed
        // the screen may still be running inside the old view.
        const double topo = g_.notch().height();
        const bool animar = Animacao::ligadas() && isVisible();
        if (conteudo_ && animar && conteudoAberto_) {
            Transicao::sair(*conteudo_, topo);
            saindo_ = conteudo_;
        } else if (conteudo_) {
            conteudo_->hide();
            conteudo_->deleteLater();
        }
        conteudo_ = conteudo(m_, g_, this);
        conteudoAberto_ = tipoPara(m_) == Conteudo::Tipo::tela;
        if (animar && conteudoAberto_) Transicao::entrar(*conteudo_, topo);
        conteudo_->show();
    }
    const bool fundir = fundindo();
    if (fundir && !asasNaBarra_) {
        asasNaBarra_ = new Asas(m_, g_.notch(), !g_.temNotch(), this);
        asasNaBarra_->show();
    } else if (!fundir && asasNaBarra_) {
        delete asasNaBarra_;
        asasNaBarra_ = nullptr;
    }
    if (asasNaBarra_) {
        // The bar's own scheme: dark text over a light desktop picture.
        QPalette paleta = palette();
        paleta.setColor(QPalette::WindowText, g_.textoEscuroNaBarra() ? Qt::black : Qt::white);
        asasNaBarra_->setPalette(paleta);
    }
}

void Raiz::dispor() {
    const QRectF caixa = caixaDoNotch();
    const QRect dentro = caixa.adjusted(aba, 0, -aba, 0).toAlignedRect();
    if (conteudo_) {
        conteudo_->setGeometry(dentro);
        conteudo_->setMask(
            QRegion(contorno().translated(-QPointF(dentro.topLeft())).toFillPolygon().toPolygon()));
    }
    if (saindo_) {
        // The leaving view keeps its size, centred under the outline and clipped by it.
        saindo_->move((width() - saindo_->width()) / 2, 0);
        saindo_->setMask(
            QRegion(contorno().translated(-QPointF(saindo_->pos())).toFillPolygon().toPolygon()));
    }
    if (asasNaBarra_) asasNaBarra_->setGeometry(dentro);
    satelites_->posicionar(caixa.width());
    update();
    emit desenhoMudou();
}

void Raiz::resizeEvent(QResizeEvent*) {
    dispor();
}

void Raiz::paintEvent(QPaintEvent*) {
    const Forma f = formaAtual();
    if (f.alturaPreta <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath forma = contorno();
    Sombra::desenhar(p, forma, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.35 * f.sombra)), 18,
                     {0, 10});
    p.fillPath(forma, Qt::black);
}

void Raiz::mousePressEvent(QMouseEvent* e) {
    const QPointF onde = e->position();
    const bool aberto = m_.tela() != Tela::recolhido;
    const QRectF caixa = caixaDe(para_);
    const QRectF faixa(caixa.left() + aba, 0, caixa.width() - 2 * aba, g_.notch().height());
    if (aberto && faixa.contains(onde)) {
        m_.recolher();
    } else if (areaDeToque().contains(onde)) {
        if (!aberto) m_.clicarRecolhido();
    } else if (aberto && m_.tela() != Tela::soltar) {
        m_.recolher();
    }
}

void Raiz::dragEnterEvent(QDragEnterEvent* e) {
    dragMoveEvent(e);
}

void Raiz::dragMoveEvent(QDragMoveEvent* e) {
    if (!aceitavel(*e)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    m_.alvoDoSoltar(true);
}

void Raiz::dragLeaveEvent(QDragLeaveEvent*) {
    m_.alvoDoSoltar(false);
}

void Raiz::dropEvent(QDropEvent* e) {
    m_.alvoDoSoltar(false);
    if (!aceitavel(*e)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    QList<QUrl> urls;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) urls.push_back(url);
    // After the drop has returned, so the dragging application is not kept waiting.
    QMetaObject::invokeMethod(
        &m_, [m = &m_, urls] { m->receber(urls); }, Qt::QueuedConnection);
}

}  // namespace FeskNotch
