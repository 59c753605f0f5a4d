#include "FeskNotch/App/SinaisDeSaida.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <csignal>

namespace FeskNotch {

namespace {

int par[2] = {-1, -1};

void aoSinal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto escrito = ::write(par[0], &byte, 1);
}

constexpr int sinais[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

SinaisDeSaida::SinaisDeSaida(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return;
    leitor_ = std::make_unique<QSocketNotifier>(par[1], QSocketNotifier::Read);
    connect(leitor_.get(), &QSocketNotifier::activated, this, [] {
        char byte = 0;
        [[maybe_unused]] const auto lido = ::read(par[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction acao {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (const int sinal : sinais)
        ::sigaction(sinal, &acao, nullptr);
}

SinaisDeSaida::~SinaisDeSaida() {
    if (par[0] < 0) return;
    for (const int sinal : sinais)
        std::signal(sinal, SIG_DFL);
    leitor_.reset();
    ::close(par[0]);
    ::close(par[1]);
    par[0] = par[1] = -1;
}

}  // namespace FeskNotch
