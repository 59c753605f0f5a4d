#include "FilhoDoTeste.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace FeskTestes {

namespace {

std::vector<std::string> ambienteCom(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> variaveis;
    for (char** entrada = environ; *entrada; ++entrada) {
        const std::string texto = *entrada;
        if (!extra.count(texto.substr(0, texto.find('=')))) variaveis.push_back(texto);
    }
    for (const auto& [nome, valor] : extra)
        variaveis.push_back(nome + "=" + valor);
    return variaveis;
}

std::vector<char*> ponteiros(std::vector<std::string>& textos) {
    std::vector<char*> lista;
    for (auto& texto : textos)
        lista.push_back(texto.data());
    lista.push_back(nullptr);
    return lista;
}

}  // namespace

void morrerComOPai(pid_t pai) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent gone before the call sends no signal: the child has been handed to another.
    if (::getppid() != pai) ::_exit(127);
}

std::filesystem::path executavel(const std::string& programa) {
    const auto pode = [](const std::filesystem::path& arquivo) {
        return ::access(arquivo.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(arquivo);
    };
    if (programa.find('/') != std::string::npos) return pode(programa) ? programa : "";
    const char* caminho = std::getenv("PATH");
    std::istringstream pastas(caminho ? caminho : "/usr/bin:/bin");
    for (std::string pasta; std::getline(pastas, pasta, ':');) {
        const auto arquivo = std::filesystem::path(pasta.empty() ? "." : pasta) / programa;
        if (pode(arquivo)) return arquivo;
    }
    return {};
}

Filho iniciarFilho(const std::vector<std::string>& argumentos,
                   const std::map<std::string, std::string>& ambiente, bool errosNaSaida) {
    const auto programa = executavel(argumentos.front());
    if (programa.empty())
        throw std::runtime_error("não foi possível iniciar " + argumentos.front());
    // All the child uses is made before fork(): after it, nothing may allocate.
    auto textos = argumentos;
    auto variaveis = ambienteCom(ambiente);
    const auto argv = ponteiros(textos);
    const auto envp = ponteiros(variaveis);
    // `aviso` gets exec's error; a successful exec closes it.
    int tubo[2], aviso[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    if (::pipe2(aviso, O_CLOEXEC) != 0) {
        ::close(tubo[0]);
        ::close(tubo[1]);
        throw std::runtime_error("pipe falhou");
    }
    const pid_t pai = ::getpid();
    const pid_t filho = ::fork();
    if (filho == 0) {
        morrerComOPai(pai);
        ::setpgid(0, 0);
        sigset_t nenhum;
        ::sigemptyset(&nenhum);
        ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
        if (::dup2(tubo[1], STDOUT_FILENO) >= 0 &&
            (!errosNaSaida || ::dup2(tubo[1], STDERR_FILENO) >= 0))
            ::execve(programa.c_str(), argv.data(), envp.data());
        const int erro = errno;
        [[maybe_unused]] const auto escrito = ::write(aviso[1], &erro, sizeof erro);
        ::_exit(127);
    }
    ::close(tubo[1]);
    ::close(aviso[1]);
    if (filho < 0) {
        ::close(tubo[0]);
        ::close(aviso[0]);
        throw std::runtime_error("fork falhou");
    }
    // Here too: a signal to the group may come before the child's own call.
    ::setpgid(filho, filho);
    int erro = 0;
    ssize_t lido = 0;
    while ((lido = ::read(aviso[0], &erro, sizeof erro)) < 0 && errno == EINTR) {
    }
    ::close(aviso[0]);
    if (lido > 0) {
        ::close(tubo[0]);
        while (::waitpid(filho, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw std::runtime_error("não foi possível iniciar " + argumentos.front() + ": " +
                                 std::strerror(erro));
    }
    return {filho, tubo[0]};
}

}  // namespace FeskTestes
