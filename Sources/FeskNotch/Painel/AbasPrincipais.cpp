#include "FeskNotch/Painel/AbasPrincipais.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"

namespace FeskNotch {

namespace {

constexpr double acima = 2;
constexpr double margem = 3;
constexpr double espaco = 4;
constexpr double alturaDaAba = 28;

// One tab: its whole rectangle takes the click.
class Aba : public QAbstractButton {
public:
    Aba(const QString& titulo, std::function<bool()> selecionada, QWidget* parent)
        : QAbstractButton(parent), selecionada_(std::move(selecionada)) {
        setText(titulo);
        setAccessibleName(titulo);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool marcada = selecionada_();
        if (marcada) {
            QPainterPath fundo;
            fundo.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(fundo, Color::branco(0.16));
        }
        p.setFont(Fontes::sistema(13, Fontes::seminegrito));
        p.setPen(marcada ? QColor(Qt::white) : Color::apagado);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    std::function<bool()> selecionada_;
};

}  // namespace

AbasPrincipais::AbasPrincipais(Modelo& m, QWidget* parent)
    : QWidget(parent),
      m_(m),
      enviar_(new Aba(
          QStringLiteral("Enviar"), [this] { return selecionada(Tela::salvar); }, this)),
      restaurar_(new Aba(
          QStringLiteral("Restaurar"), [this] { return selecionada(Tela::busca); }, this)) {
    setFixedHeight(altura);
    connect(enviar_, &QAbstractButton::clicked, this,
            [this] { m_.tela(m_.itens().empty() ? Tela::salvar : Tela::fila); });
    connect(restaurar_, &QAbstractButton::clicked, this, [this] { m_.tela(Tela::busca); });
    connect(&m_, &Modelo::alterouTela, this, [this] {
        enviar_->update();
        restaurar_->update();
    });
}

bool AbasPrincipais::selecionada(Tela tela) const {
    if (tela == Tela::salvar) return m_.tela() == Tela::salvar || m_.tela() == Tela::fila;
    return m_.tela() == tela;
}

void AbasPrincipais::resizeEvent(QResizeEvent*) {
    const double largura = (width() - 2 * margem - espaco) / 2;
    enviar_->setGeometry(QRectF(margem, acima + margem, largura, alturaDaAba).toRect());
    restaurar_->setGeometry(
        QRectF(margem + largura + espaco, acima + margem, largura, alturaDaAba).toRect());
}

void AbasPrincipais::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fundo;
    fundo.addRoundedRect(QRectF(0, acima, width(), alturaDaAba + 2 * margem), 10, 10);
    p.fillPath(fundo, Color::fraco);
}

}  // namespace FeskNotch
