#pragma once

#include <initializer_list>

#include "FeskNotch/Painel/Caixa.h"

namespace FeskNotch {

// A section of a settings tab: its rows stacked 2 pt apart on a faint rounded box, full width.
class Grupo : public Caixa {
    Q_OBJECT

public:
    explicit Grupo(std::initializer_list<QWidget*> linhas, QWidget* parent = nullptr);
};

}  // namespace FeskNotch
