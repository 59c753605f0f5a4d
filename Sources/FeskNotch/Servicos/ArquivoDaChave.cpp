#include "FeskNotch/Servicos/ArquivoDaChave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Lugares.h"

namespace FeskNotch::ArquivoDaChave {
namespace {

std::filesystem::path pasta() {
    return Lugares::dados() / "fesk.notch";
}

std::filesystem::path arquivo() {
    return pasta() / "chave";
}

}  // namespace

void salvar(const std::string& chave) {
    // Each step runs even when the one before failed.
    const auto destino = pasta();
    std::error_code erro;
    std::filesystem::create_directories(destino.parent_path(), erro);
    ::mkdir(destino.c_str(), 0700);
    ::chmod(destino.c_str(), 0700);
    // The temporary file is created with mode 0600, so the key is never readable by others.
    Disco::gravarAtomicamente(arquivo(), chave);
    ::chmod(arquivo().c_str(), 0600);
}

void apagar() {
    ::unlink(arquivo().c_str());
}

std::optional<std::string> ler() {
    return Disco::ler(arquivo());
}

}  // namespace FeskNotch::ArquivoDaChave
