#include "ComoNinguem.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace FeskTestes {

std::string comoNinguem(const std::function<std::string()>& acao) {
    int cano[2];
    if (pipe(cano) != 0) throw std::runtime_error("pipe falhou");
    const pid_t filho = fork();
    if (filho < 0) throw std::runtime_error("fork falhou");
    if (filho == 0) {
        close(cano[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const std::string resposta = acao();
        const bool enviado = write(cano[1], resposta.data(), resposta.size()) ==
                             static_cast<ssize_t>(resposta.size());
        _exit(enviado ? 0 : 3);
    }
    close(cano[1]);
    std::string resposta;
    char bloco[4096];
    for (ssize_t lidos; (lidos = read(cano[0], bloco, sizeof bloco)) > 0;)
        resposta.append(bloco, static_cast<std::size_t>(lidos));
    close(cano[0]);
    int estado = 0;
    waitpid(filho, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error("o processo sem privilégios não terminou bem");
    return resposta;
}

}  // namespace FeskTestes
