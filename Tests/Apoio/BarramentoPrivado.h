#pragma once

#include <QDBusConnection>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PastaTemporaria.h"
#include "ProcessoDeFundo.h"

namespace FeskTestes {

// A D-Bus bus of the test's own (a dbus-daemon it starts), on which system and session services
// are played by python3-dbusmock. Everything it started ends with it.
class BarramentoPrivado {
public:
    BarramentoPrivado();
    ~BarramentoPrivado();
    BarramentoPrivado(const BarramentoPrivado&) = delete;
    BarramentoPrivado& operator=(const BarramentoPrivado&) = delete;

    const std::string& endereco() const { return endereco_; }

    // A connection of the test to this bus.
    QDBusConnection conexao() const;

    // Starts a python3-dbusmock template on this bus (also one written for the system bus) and
    // returns once it owns `nome`. Its calls are logged to `log` when given (else to a file of
    // its own). Fails the test when
    // the name is not taken within half a minute.
    ProcessoDeFundo& simular(const std::string& modelo, const QString& nome,
                             const std::string& parametros = "{}",
                             const std::filesystem::path& log = {});

    // Ends the mocks started so far and returns once `nome` has no owner.
    void pararSimulacoes(const QString& nome);

    // Whether `nome` has an owner now.
    bool temDono(const QString& nome) const;

    // A service file here makes its name activatable on this bus.
    std::filesystem::path pastaDeServicos() const { return pasta_ / "servicos"; }

private:
    PastaTemporaria pasta_;
    std::unique_ptr<ProcessoDeFundo> daemon_;
    std::string endereco_;
    QString nomeDaConexao_;
    std::vector<std::unique_ptr<ProcessoDeFundo>> simulacoes_;
};

}  // namespace FeskTestes
