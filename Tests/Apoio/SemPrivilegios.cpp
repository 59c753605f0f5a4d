#include "SemPrivilegios.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "FilhoDoTeste.h"

namespace FeskTestes {

namespace {

constexpr uid_t ninguem = 65534;

void escreverTudo(int fd, const std::string& texto) {
    std::size_t enviado = 0;
    while (enviado < texto.size()) {
        const auto escrito = write(fd, texto.data() + enviado, texto.size() - enviado);
        if (escrito <= 0) _exit(3);
        enviado += static_cast<std::size_t>(escrito);
    }
}

}  // namespace

std::string semPrivilegios(const std::function<std::string()>& tarefa) {
    int canal[2];
    if (pipe(canal) != 0) throw std::runtime_error("pipe falhou");
    const pid_t pai = getpid();
    const pid_t filho = fork();
    if (filho < 0) throw std::runtime_error("fork falhou");
    if (filho == 0) {
        close(canal[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(ninguem) != 0 || setuid(ninguem) != 0))
            _exit(2);
        // After the change of user, which clears the parent's death signal.
        morrerComOPai(pai);
        escreverTudo(canal[1], tarefa());
        _exit(0);
    }
    close(canal[1]);
    std::string resultado;
    char bloco[4096];
    for (ssize_t lido; (lido = read(canal[0], bloco, sizeof bloco)) > 0;)
        resultado.append(bloco, static_cast<std::size_t>(lido));
    close(canal[0]);
    int estado = 0;
    waitpid(filho, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("o processo sem privilégios falhou");
    return resultado;
}

}  // namespace FeskTestes
