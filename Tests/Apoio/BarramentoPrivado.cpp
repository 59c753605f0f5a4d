#include "BarramentoPrivado.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QUuid>
#include <fstream>

#include "ProcessarEventos.h"

namespace FeskTestes {

BarramentoPrivado::BarramentoPrivado() {
    std::filesystem::create_directories(pastaDeServicos());
    const auto configuracao = pasta_ / "barramento.conf";
    std::ofstream(configuracao)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir="
        << pasta_.caminho().string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <servicedir>"
        << pastaDeServicos().string()
        << "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    daemon_ = std::make_unique<ProcessoDeFundo>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + configuracao.string(), "--nofork", "--print-address=1"});
    endereco_ = daemon_->linha();
    if (endereco_.empty()) throw std::runtime_error("dbus-daemon não deu o endereço");
    nomeDaConexao_ = QStringLiteral("teste-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

BarramentoPrivado::~BarramentoPrivado() {
    simulacoes_.clear();
    QDBusConnection::disconnectFromBus(nomeDaConexao_);
}

QDBusConnection BarramentoPrivado::conexao() const {
    return QDBusConnection::connectToBus(QString::fromStdString(endereco_), nomeDaConexao_);
}

bool BarramentoPrivado::temDono(const QString& nome) const {
    const auto resposta = conexao().interface()->isServiceRegistered(nome);
    return resposta.isValid() && resposta.value();
}

ProcessoDeFundo& BarramentoPrivado::simular(const std::string& modelo, const QString& nome,
                                            const std::string& parametros,
                                            const std::filesystem::path& log) {
    std::vector<std::string> argumentos = {
        "/usr/bin/python3", "-m", "dbusmock", "--session", "-t", modelo, "-p", parametros};
    // Without a log file the mock writes every call to its standard output, which nobody reads.
    argumentos.push_back("-l");
    argumentos.push_back(
        (log.empty() ? pasta_ / ("simulacao-" + std::to_string(simulacoes_.size()) + ".log") : log)
            .string());
    simulacoes_.push_back(std::make_unique<ProcessoDeFundo>(
        argumentos, std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", endereco_}}));
    processarAte([&] { return temDono(nome); }, 30000);
    return *simulacoes_.back();
}

void BarramentoPrivado::pararSimulacoes(const QString& nome) {
    simulacoes_.clear();
    processarAte([&] { return !temDono(nome); }, 30000);
}

}  // namespace FeskTestes
