#pragma once

#include <QLineEdit>
#include <functional>

#include "FeskNotch/Painel/Caixa.h"

namespace FeskNotch {

// A labelled one-line input row of the settings: the label in a 60-pt column, then a frameless
// field. A secret field masks its input and lets nothing be copied or dragged out of it. The
// user's edits go to `escrever`.
class Campo : public Caixa {
    Q_OBJECT

public:
    Campo(const QString& rotulo, bool segredo, std::function<void(const QString&)> escrever,
          QWidget* parent = nullptr);

    // A value from outside: replaces the text only when it differs, so the cursor stays.
    void mostrar(const QString& texto);
    void dica(const QString& texto) { campo_->setPlaceholderText(texto); }
    QLineEdit& campo() { return *campo_; }

private:
    QLineEdit* campo_;
};

}  // namespace FeskNotch
