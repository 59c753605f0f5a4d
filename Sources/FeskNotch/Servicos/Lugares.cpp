#include "FeskNotch/Servicos/Lugares.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace FeskNotch::Lugares {
namespace {

// Only absolute values count: a relative one is invalid and ignored.
std::filesystem::path absolutoDoAmbiente(const char* nome) {
    const char* valor = std::getenv(nome);
    if (!valor || valor[0] != '/') return {};
    return valor;
}

std::filesystem::path daVariavelOu(const char* nome, const std::filesystem::path& relativoACasa) {
    auto valor = absolutoDoAmbiente(nome);
    return valor.empty() ? casa() / relativoACasa : valor;
}

}  // namespace

std::filesystem::path casa() {
    if (auto valor = absolutoDoAmbiente("HOME"); !valor.empty()) return valor;
    std::vector<char> espaco(16384);
    passwd registro{};
    passwd* achado = nullptr;
    if (getpwuid_r(getuid(), &registro, espaco.data(), espaco.size(), &achado) == 0 && achado &&
        achado->pw_dir)
        return achado->pw_dir;
    return "/";
}

std::filesystem::path configuracao() {
    return daVariavelOu("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dados() {
    return daVariavelOu("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path estado() {
    return daVariavelOu("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path cache() {
    return daVariavelOu("XDG_CACHE_HOME", ".cache");
}

}  // namespace FeskNotch::Lugares
