#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "FeskNotch/Servicos/Atualizador.h"

namespace FeskNotch {

// The self-update as the model uses it; tests replace the downloads and the install.
class Atualizacoes {
public:
    virtual ~Atualizacoes() = default;
    virtual std::optional<Atualizador::Versao> procurar() = 0;
    virtual void preparar(const Atualizador::Versao& versao) = 0;
    virtual void instalar(const Atualizador::Versao& versao) = 0;
    virtual std::optional<std::string> versaoPronta() = 0;
};

// The application's own self-update. Staging runs one call at a time: a check and an install
// never rewrite the stage together.
class AtualizacoesDoApp final : public Atualizacoes {
public:
    std::optional<Atualizador::Versao> procurar() override;
    void preparar(const Atualizador::Versao& versao) override;
    void instalar(const Atualizador::Versao& versao) override;
    std::optional<std::string> versaoPronta() override;

private:
    std::mutex palco_;
};

}  // namespace FeskNotch
