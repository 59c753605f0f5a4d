#include "FeskNotch/Painel/Campo.h"

#include <QHBoxLayout>

#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Rotulo.h"

namespace FeskNotch {

Campo::Campo(const QString& rotulo, bool segredo, std::function<void(const QString&)> escrever,
             QWidget* parent)
    : Caixa(10, Color::fraco, parent), campo_(new QLineEdit) {
    setFixedHeight(36);
    auto* linha = new QHBoxLayout(this);
    linha->setSpacing(10);
    linha->setContentsMargins(12, 0, 12, 0);
    auto* titulo = new Rotulo(rotulo, Fontes::sistema(12), Color::apagado);
    titulo->setFixedWidth(60);
    linha->addWidget(titulo);
    linha->addWidget(campo_, 1);

    campo_->setFrame(false);
    campo_->setFont(Fontes::sistema(13));
    campo_->setAccessibleName(rotulo);
    QPalette paleta = Color::paletaEscura();
    paleta.setColor(QPalette::Base, Qt::transparent);
    paleta.setColor(QPalette::PlaceholderText, Color::branco(0.4));
    campo_->setPalette(paleta);
    campo_->setAttribute(Qt::WA_TranslucentBackground);
    if (segredo) {
        // Password echo also refuses copying, cutting and dragging the text out.
        campo_->setEchoMode(QLineEdit::Password);
        campo_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    connect(campo_, &QLineEdit::textEdited, this,
            [escrever = std::move(escrever)](const QString& texto) { escrever(texto); });
}

void Campo::mostrar(const QString& texto) {
    if (campo_->text() != texto) campo_->setText(texto);
}

}  // namespace FeskNotch
