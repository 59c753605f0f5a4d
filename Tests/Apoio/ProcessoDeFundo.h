#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace FeskTestes {

// A program a test runs beside itself (a bus, an X server, a mock service): its standard output
// goes to a pipe the test reads, its standard error to the test's. It leads a process group of
// its own, which ends with it: destroying it sends the group SIGTERM, then SIGKILL when the
// program is still there after five seconds, and waits for it; what the program leaves in its
// group when it ends by itself is killed. It dies with the thread that made it, also when that
// thread is killed and runs no destructor (FilhoDoTeste.h).
class ProcessoDeFundo {
public:
    // `argumentos[0]` is looked up in PATH; `ambiente` is added to this process's environment.
    explicit ProcessoDeFundo(const std::vector<std::string>& argumentos,
                             const std::map<std::string, std::string>& ambiente = {});
    ~ProcessoDeFundo();
    ProcessoDeFundo(const ProcessoDeFundo&) = delete;
    ProcessoDeFundo& operator=(const ProcessoDeFundo&) = delete;

    // The next line of its standard output, without the line feed; empty when none came within
    // `segundos` or the output ended.
    std::string linha(double segundos = 30);

    // Whether it still runs.
    bool vivo();

    // Sends it `sinal`: SIGTERM, SIGINT or SIGHUP as a user's kill or a session's logout does,
    // SIGKILL as a crash, with nothing of its own shutdown run.
    void sinalizar(int sinal);

    // Waits for it to end by itself: its exit status, -1 when it did not end normally within
    // `segundos`.
    int esperarFim(double segundos = 30);

private:
    pid_t processo_ = -1;
    int saida_ = -1;
    std::string lido_;
    bool terminou_ = false;
    int status_ = -1;
};

}  // namespace FeskTestes
