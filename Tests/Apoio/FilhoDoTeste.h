#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace FeskTestes {

// How a test starts other programs so that none outlives it: a test binary ended by a signal or
// by ctest's time limit runs no destructor, and whatever it started would stay on the machine.
// A child made here gets SIGKILL from the kernel once the thread that started it ends, however
// it ends; so a test starts its children on the thread that ends them (the test's own).

// In a child just after fork(), before anything else: it dies with `pai`'s forking thread, and
// at once when that is gone already. Only async-signal-safe calls, as a fork of a process with
// threads allows.
void morrerComOPai(pid_t pai);

// Where `programa` runs from: itself when it names a path, else the first of that name on PATH;
// empty when that is no executable.
std::filesystem::path executavel(const std::string& programa);

struct Filho {
    pid_t processo = -1;
    // The reading end of a pipe on its standard output.
    int saida = -1;
};

// Starts `argumentos` (the first found as `executavel` finds it), with `ambiente` added to this
// process's environment, as a child that dies with this thread and leads a process group of its
// own, so that what it starts can be ended with it. Its standard error goes to this process's,
// or to the pipe of its output when `errosNaSaida`. Throws when it cannot run.
Filho iniciarFilho(const std::vector<std::string>& argumentos,
                   const std::map<std::string, std::string>& ambiente, bool errosNaSaida);

}  // namespace FeskTestes
