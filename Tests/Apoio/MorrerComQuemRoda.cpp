// In every test executable: it dies with the process that runs it (ctest, a shell). ctest ended
// by a signal leaves its tests running with nobody to read their output or to hold them to a
// time limit; each would go on until it hangs or dies of a write to the closed output, and only
// then would the programs it started go with it (FilhoDoTeste.h).
#include <signal.h>
#include <sys/prctl.h>

namespace {

[[maybe_unused]] const bool morreComQuemRoda = ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;

}  // namespace
