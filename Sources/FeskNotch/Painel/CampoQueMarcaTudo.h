#pragma once

#include <QLineEdit>
#include <functional>
#include <memory>

#include "FeskNotch/Plataforma/Agenda.h"

namespace FeskNotch {

// A one-line text field that, 0.15 s after it is made and when it is shown by then, takes the
// keyboard focus with its whole text selected. The user's edits go to `escrever`; Return (or
// Enter) calls `aoConfirmar`.
class CampoQueMarcaTudo : public QLineEdit {
    Q_OBJECT

public:
    CampoQueMarcaTudo(const QString& texto, Agenda& agenda,
                      std::function<void(const QString&)> escrever,
                      std::function<void()> aoConfirmar, QWidget* parent = nullptr);

    // A value from outside: replaces the text only when it differs, so the cursor stays.
    void mostrar(const QString& texto);

private:
    // Destroyed with the field: a field gone before its time is left alone.
    std::unique_ptr<Agenda::Marca> foco_;
};

}  // namespace FeskNotch
