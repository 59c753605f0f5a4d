#include "FeskNotch/Painel/BotaoRedondo.h"

#include "FeskNotch/Painel/Fontes.h"

namespace FeskNotch {

BotaoRedondo::BotaoRedondo(std::string icone, const QString& ajuda, QWidget* parent)
    : BotaoIcone(std::move(icone), ajuda, Estilo{26, 10, Fontes::negrito, std::nullopt, 0.12},
                 parent) {}

}  // namespace FeskNotch
