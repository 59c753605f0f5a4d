#pragma once

#include <string>
#include <vector>

namespace FeskTestes {

struct Saida {
    int status = -1;    // the exit status; -1 when it did not exit normally
    std::string texto;  // standard output and standard error together
};

// Runs the program (argumentos[0], an absolute path) with this process's environment, as a child
// that dies with the test (FilhoDoTeste.h), waits for it and collects its output.
Saida executar(const std::vector<std::string>& argumentos);

}  // namespace FeskTestes
