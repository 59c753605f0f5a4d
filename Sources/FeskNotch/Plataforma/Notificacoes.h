#pragma once

#include <functional>
#include <string>

namespace FeskNotch {

// The desktop's notifications.
class Notificacoes {
public:
    virtual ~Notificacoes() = default;

    // Shows one notification at once, with the default sound. A refusal or an error is dropped.
    virtual void postar(const std::string& titulo, const std::string& texto) = 0;

    // Asks whether notifications can be shown; `resposta` runs later on the main thread.
    virtual void pedirPermissao(std::function<void(bool concedida)> resposta) = 0;
};

}  // namespace FeskNotch
