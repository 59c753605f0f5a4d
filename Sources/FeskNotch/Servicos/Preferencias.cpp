#include "FeskNotch/Servicos/Preferencias.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "FeskNotch/Servicos/Disco.h"

namespace FeskNotch {
namespace {

using Json = nlohmann::json;

// Each value is stored as an object with one member named after its type, so that the four
// types stay apart on disk (a dictionary can never pass for data, nor a text for a Boolean).
constexpr const char* tipoTexto = "texto";
constexpr const char* tipoBooleano = "booleano";
constexpr const char* tipoDados = "dados";
constexpr const char* tipoDicionario = "dicionario";

std::string paraBase64(const std::string& bytes) {
    std::string saida(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int tamanho = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    saida.resize(static_cast<std::size_t>(tamanho));
    return saida;
}

std::optional<std::string> deBase64(const std::string& texto) {
    if (texto.size() % 4 != 0) return std::nullopt;
    std::string saida(texto.size() / 4 * 3 + 1, '\0');
    const int tamanho = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                        reinterpret_cast<const unsigned char*>(texto.data()),
                                        static_cast<int>(texto.size()));
    if (tamanho < 0) return std::nullopt;
    // The block decoder counts the padding as zero bytes.
    std::size_t preenchimento = 0;
    for (auto it = texto.rbegin(); it != texto.rend() && *it == '=' && preenchimento < 2; ++it)
        ++preenchimento;
    saida.resize(static_cast<std::size_t>(tamanho) - preenchimento);
    return saida;
}

// Anything that is not a JSON object, the unreadable file included, is an empty store.
Json lerLoja(const std::filesystem::path& arquivo) {
    const auto conteudo = Disco::ler(arquivo);
    if (!conteudo) return Json::object();
    auto loja = Json::parse(*conteudo, nullptr, false);
    return loja.is_object() ? loja : Json::object();
}

}  // namespace

Preferencias::Preferencias(std::function<std::filesystem::path()> arquivo)
    : arquivo_(std::move(arquivo)) {}

Json Preferencias::lerValor(const std::string& chave, const char* tipo) const {
    std::lock_guard trava(trava_);
    const auto loja = lerLoja(arquivo_());
    const auto entrada = loja.find(chave);
    if (entrada == loja.end() || !entrada->is_object() || entrada->size() != 1) return nullptr;
    const auto valor = entrada->find(tipo);
    return valor == entrada->end() ? nullptr : *valor;
}

bool Preferencias::gravarValor(const std::string& chave, Json entrada) {
    std::lock_guard trava(trava_);
    const auto arquivo = arquivo_();
    auto loja = lerLoja(arquivo);
    if (entrada.is_null()) {
        if (loja.erase(chave) == 0) return true;
    } else {
        loja[chave] = std::move(entrada);
    }
    std::error_code erro;
    std::filesystem::create_directories(arquivo.parent_path(), erro);
    // Text that is not UTF-8 cannot live in JSON; it is stored with replacement characters
    // rather than failing the whole write.
    return Disco::gravarAtomicamente(
        arquivo, loja.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::optional<std::string> Preferencias::texto(const std::string& chave) const {
    const auto valor = lerValor(chave, tipoTexto);
    if (!valor.is_string()) return std::nullopt;
    return valor.get<std::string>();
}

std::optional<bool> Preferencias::booleano(const std::string& chave) const {
    const auto valor = lerValor(chave, tipoBooleano);
    if (!valor.is_boolean()) return std::nullopt;
    return valor.get<bool>();
}

std::optional<std::string> Preferencias::dados(const std::string& chave) const {
    const auto valor = lerValor(chave, tipoDados);
    if (!valor.is_string()) return std::nullopt;
    return deBase64(valor.get<std::string>());
}

std::optional<Preferencias::Dicionario> Preferencias::dicionario(const std::string& chave) const {
    const auto valor = lerValor(chave, tipoDicionario);
    if (!valor.is_object()) return std::nullopt;
    Dicionario dicionario;
    for (const auto& [nome, item] : valor.items()) {
        if (!item.is_string()) return std::nullopt;
        dicionario.emplace(nome, item.get<std::string>());
    }
    return dicionario;
}

void Preferencias::definirTexto(const std::string& chave, const std::string& valor) {
    gravarValor(chave, Json::object({{tipoTexto, valor}}));
}

void Preferencias::definirBooleano(const std::string& chave, bool valor) {
    gravarValor(chave, Json::object({{tipoBooleano, valor}}));
}

bool Preferencias::definirDados(const std::string& chave, const std::string& bytes) {
    return gravarValor(chave, Json::object({{tipoDados, paraBase64(bytes)}}));
}

void Preferencias::definirDicionario(const std::string& chave, const Dicionario& valor) {
    gravarValor(chave, Json::object({{tipoDicionario, Json(valor)}}));
}

void Preferencias::remover(const std::string& chave) {
    gravarValor(chave, nullptr);
}

}  // namespace FeskNotch
