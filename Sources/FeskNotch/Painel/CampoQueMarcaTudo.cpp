#include "FeskNotch/Painel/CampoQueMarcaTudo.h"

#include "FeskNotch/Painel/Fontes.h"

namespace FeskNotch {

CampoQueMarcaTudo::CampoQueMarcaTudo(const QString& texto, Agenda& agenda,
                                     std::function<void(const QString&)> escrever,
                                     std::function<void()> aoConfirmar, QWidget* parent)
    : QLineEdit(texto, parent) {
    setFrame(false);
    setFont(Fontes::sistema(15));
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 25); color: white; "
                       "border: 1px solid rgba(255, 255, 255, 128); border-radius: 12px; "
                       "selection-background-color: rgba(255, 255, 255, 70); }"));
    // textEdited: the user's edits only, never a text set from the model.
    connect(this, &QLineEdit::textEdited, this, std::move(escrever));
    connect(this, &QLineEdit::returnPressed, this, std::move(aoConfirmar));
    foco_ = agenda.depois(0.15, [this] {
        if (!isVisible()) return;
        activateWindow();
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
}

void CampoQueMarcaTudo::mostrar(const QString& texto) {
    if (text() != texto) setText(texto);
}

}  // namespace FeskNotch
