#include "FeskNotch/Painel/Grupo.h"

#include <QVBoxLayout>

#include "FeskNotch/Painel/Cores.h"

namespace FeskNotch {

Grupo::Grupo(std::initializer_list<QWidget*> linhas, QWidget* parent)
    : Caixa(12, Color::fraco, parent) {
    auto* pilha = new QVBoxLayout(this);
    pilha->setSpacing(2);
    pilha->setContentsMargins(12, 6, 12, 6);
    for (QWidget* linha : linhas)
        pilha->addWidget(linha);
}

}  // namespace FeskNotch
