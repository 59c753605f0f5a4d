#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace FeskNotch {

// The questions the model asks the user in a dialog of its own; tests answer them.
class Perguntas {
public:
    virtual ~Perguntas() = default;

    // "Sair com um envio em andamento?": true when the user chose to quit.
    virtual bool confirmarSaida() = 0;

    // A folder chooser titled `mensagem`; absent when the user cancelled.
    virtual std::optional<std::filesystem::path> escolherPasta(const std::string& mensagem) = 0;
};

}  // namespace FeskNotch
