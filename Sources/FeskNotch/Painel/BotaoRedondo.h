#pragma once

#include "FeskNotch/Painel/BotaoIcone.h"

namespace FeskNotch {

// The smaller round icon button: 26 pt, a 10-pt bold symbol in the surrounding foreground colour,
// a 0.12 outline.
class BotaoRedondo : public BotaoIcone {
    Q_OBJECT

public:
    BotaoRedondo(std::string icone, const QString& ajuda, QWidget* parent = nullptr);
};

}  // namespace FeskNotch
