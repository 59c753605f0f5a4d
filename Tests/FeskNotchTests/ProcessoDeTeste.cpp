#include "ProcessoDeTeste.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "FilhoDoTeste.h"

namespace FeskTestes {

Saida executar(const std::vector<std::string>& argumentos) {
    const auto filho = iniciarFilho(argumentos, {}, true);
    Saida saida;
    char bloco[4096];
    for (ssize_t lidos; (lidos = ::read(filho.saida, bloco, sizeof bloco)) != 0;) {
        if (lidos < 0) {
            if (errno == EINTR) continue;
            break;
        }
        saida.texto.append(bloco, static_cast<std::size_t>(lidos));
    }
    ::close(filho.saida);
    int estado = 0;
    while (::waitpid(filho.processo, &estado, 0) < 0 && errno == EINTR) {
    }
    saida.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return saida;
}

}  // namespace FeskTestes
