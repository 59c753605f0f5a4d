#include "FeskNotch/Painel/Satelites.h"

#include <QDesktopServices>
#include <QMenu>
#include <QWidget>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Satelite.h"
#include "FeskNotch/Painel/SimboloFeskNotch.h"
#include "FeskNotch/Painel/Simbolos.h"

namespace FeskNotch {

namespace {

constexpr double desceDoTopo = 10;
constexpr double recuoAoSumir = 26;

bool telaComSatelites(Tela tela) {
    switch (tela) {
        case Tela::salvar:
        case Tela::busca:
        case Tela::fila:
        case Tela::feito:
        case Tela::ajustes:
            return true;
        case Tela::recolhido:
        case Tela::soltar:
        case Tela::nome:
        case Tela::destino:
            return false;
    }
    return false;
}

}  // namespace

Satelites::Satelites(Modelo& m, QWidget* raiz)
    : QObject(raiz),
      m_(m),
      raiz_(raiz),
      drive_(new Satelite(
          QStringLiteral("Abrir o fesk.drive"),
          [](QPainter& p, const QRectF& face) {
              SimboloFeskNotch::desenhar(p, face.center() - QPointF(11, 11), 22);
          },
          raiz)),
      ajustes_(new Satelite(
          QStringLiteral("Ajustes"),
          [](QPainter& p, const QRectF& face) {
              Simbolos::desenhar(p, "gearshape.fill", Simbolos::caixa(face.center(), 17),
                                 Fontes::medio, Qt::white);
          },
          raiz)),
      menu_(new QMenu(raiz)),
      mostrado_(0, duracaoDaMola, molaDoNotch(), this) {
    connect(drive_, &Satelite::clicked, this, [this] {
        if (!enderecoDoDrive_.isEmpty()) QDesktopServices::openUrl(enderecoDoDrive_);
    });
    connect(ajustes_, &Satelite::clicked, &m_, &Modelo::alternarAjustes);
    menu_->addAction(QStringLiteral("Ajustes…"), &m_, [this] { m_.tela(Tela::ajustes); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Sair do fesk.notch"), &m_, &Modelo::sair);
    ajustes_->menu(menu_);

    connect(&m_, &Modelo::alterouTela, this, &Satelites::telaMudou);
    connect(&m_, &Modelo::alterouAtualizacao, this, &Satelites::aplicar);
    connect(&m_, &Modelo::alterouOpcoes, this, &Satelites::aplicar);
    connect(&mostrado_, &Animacao::mudou, this, &Satelites::aplicar);
    telaMudou();
    mostrado_.definir(mostrado_.alvo());
}

void Satelites::telaMudou() {
    const auto endereco = Ajustes::painel("/drive");
    enderecoDoDrive_ = endereco ? QUrl(QString::fromStdString(*endereco)) : QUrl();
    mostrado_.ir(telaComSatelites(m_.tela()) ? 1 : 0);
    aplicar();
}

void Satelites::posicionar(double larguraDoNotch) {
    larguraDoNotch_ = larguraDoNotch;
    aplicar();
}

void Satelites::aplicar() {
    ajustes_->marcado(m_.tela() == Tela::ajustes);
    ajustes_->ponto(m_.mostrarAvisoDeVersao());

    const double v = mostrado_.valor();
    // The pair is scaled about the centre of its 44-pt stack, which hangs from the top centre.
    const double escala = 0.4 + 0.6 * v;
    const QPointF meio(raiz_->width() / 2.0, Satelite::lado / 2);
    const double d = larguraDoNotch_ / 2 + 34;
    const double afastamento = d - recuoAoSumir * (1 - v);
    const bool clicaveis = mostrados();
    for (const auto& [botao, lado] : {std::pair{drive_, -1.0}, std::pair{ajustes_, 1.0}}) {
        botao->colocar(meio + escala * QPointF(lado * afastamento, desceDoTopo), escala, v);
        botao->setAttribute(Qt::WA_TransparentForMouseEvents, !clicaveis);
        botao->setVisible(v > 0 && (botao != drive_ || !enderecoDoDrive_.isEmpty()));
    }
    emit mudaram();
}

QPainterPath Satelites::desenho() const {
    QPainterPath desenho;
    for (const Satelite* botao : {drive_, ajustes_}) {
        if (!botao->isHidden()) desenho.addPath(botao->forma().translated(botao->pos()));
    }
    return desenho;
}

}  // namespace FeskNotch
