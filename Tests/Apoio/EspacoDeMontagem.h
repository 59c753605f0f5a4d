#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace FeskTestes {

// A test that mounts runs itself again in a user and mount namespace of its own, where it may:
// what it mounts there no other process sees, and it all goes with the namespace.
namespace EspacoDeMontagem {

inline const std::string unshare = "unshare --user --map-root-user --mount";

// Whether this system lets the test make such a namespace.
inline bool permitido() {
    return std::system((unshare + " true 2>/dev/null").c_str()) == 0;
}

// Runs this test executable again in a namespace of its own, only the tests `filtro` names, with
// the environment variables `variaveis` added; its exit status as std::system gives it.
inline int rodar(const std::string& filtro,
                 const std::vector<std::pair<std::string, std::string>>& variaveis) {
    std::string linha;
    for (const auto& [nome, valor] : variaveis)
        linha += nome + "='" + valor + "' ";
    const auto eu = std::filesystem::read_symlink("/proc/self/exe");
    linha += unshare + " '" + eu.string() + "' --gtest_filter=" + filtro;
    return std::system(linha.c_str());
}

}  // namespace EspacoDeMontagem
}  // namespace FeskTestes
