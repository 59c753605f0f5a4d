#include "CasaTemporaria.h"

#include <cstdlib>

namespace FeskTestes {

CasaTemporaria::CasaTemporaria() {
    const std::pair<const char*, std::filesystem::path> variaveis[] = {
        {"HOME", casa()},
        {"XDG_CONFIG_HOME", configuracao()},
        {"XDG_DATA_HOME", dados()},
        {"XDG_STATE_HOME", estado()},
        {"XDG_CACHE_HOME", cache()},
    };
    for (const auto& [nome, valor] : variaveis) {
        const char* anterior = std::getenv(nome);
        anteriores_[nome] = anterior ? std::optional<std::string>(anterior) : std::nullopt;
        setenv(nome, valor.c_str(), 1);
    }
    std::filesystem::create_directories(casa());
}

CasaTemporaria::~CasaTemporaria() {
    for (const auto& [nome, valor] : anteriores_) {
        if (valor)
            setenv(nome.c_str(), valor->c_str(), 1);
        else
            unsetenv(nome.c_str());
    }
}

}  // namespace FeskTestes
