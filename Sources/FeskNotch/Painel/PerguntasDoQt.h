#pragma once

#include "FeskNotch/Plataforma/Perguntas.h"

namespace FeskNotch {

// The model's questions as modal Qt dialogs: the quit confirmation and the folder chooser.
class PerguntasDoQt final : public Perguntas {
public:
    bool confirmarSaida() override;
    std::optional<std::filesystem::path> escolherPasta(const std::string& mensagem) override;

    // Whether one of these dialogs is open now.
    bool aberta() const { return abertas_ > 0; }

private:
    int abertas_ = 0;
};

}  // namespace FeskNotch
