#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "FeskNotch/Modelo/Tela.h"

namespace FeskNotch {

class Modelo;

// The two main tabs over the save prompt, the queue and the search: "Enviar" (the prompt or the
// queue) and "Restaurar" (the search). A fixed 42 pt high, the tabs sharing the width.
class AbasPrincipais : public QWidget {
    Q_OBJECT

public:
    static constexpr int altura = 42;

    explicit AbasPrincipais(Modelo& m, QWidget* parent = nullptr);

    // Whether the tab standing for `tela` is drawn as the selected one.
    bool selecionada(Tela tela) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Modelo& m_;
    QAbstractButton* enviar_;
    QAbstractButton* restaurar_;
};

}  // namespace FeskNotch
