#include "FeskNotch/Servicos/Pacote.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "FeskNotch/Servicos/Disco.h"

namespace FeskNotch::Pacote {

std::filesystem::path executavel() {
    std::error_code erro;
    return std::filesystem::read_symlink("/proc/self/exe", erro);
}

std::filesystem::path pasta() {
    return executavel().parent_path();
}

namespace {

std::optional<std::string> textoDoMetadado(const std::filesystem::path& pasta, const char* chave) {
    const auto conteudo = Disco::ler(pasta / nomeDoMetadado);
    if (!conteudo) return std::nullopt;
    const auto metadado = nlohmann::json::parse(*conteudo, nullptr, false);
    if (!metadado.is_object()) return std::nullopt;
    const auto valor = metadado.find(chave);
    if (valor == metadado.end() || !valor->is_string()) return std::nullopt;
    return valor->get<std::string>();
}

}  // namespace

std::optional<std::string> versao(const std::filesystem::path& pasta) {
    return textoDoMetadado(pasta, "versao");
}

std::optional<std::string> identificador(const std::filesystem::path& pasta) {
    return textoDoMetadado(pasta, "identificador");
}

}  // namespace FeskNotch::Pacote
