#include "FeskNotch/Servicos/AssinaturaDoApp.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "FeskCore/SHA256.h"
#include "FeskNotch/Servicos/Pacote.h"

namespace FeskNotch::AssinaturaDoApp {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::size_t tamanhoDaChavePublica = 32;
constexpr std::size_t tamanhoDaAssinatura = 64;

struct LiberaChave {
    void operator()(EVP_PKEY* chave) const { EVP_PKEY_free(chave); }
};
struct LiberaContexto {
    void operator()(EVP_MD_CTX* contexto) const { EVP_MD_CTX_free(contexto); }
};
struct LiberaBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Chave = std::unique_ptr<EVP_PKEY, LiberaChave>;
using Contexto = std::unique_ptr<EVP_MD_CTX, LiberaContexto>;
using Bio = std::unique_ptr<BIO, LiberaBio>;

std::string base64(const std::vector<unsigned char>& bytes) {
    std::string texto(4 * ((bytes.size() + 2) / 3), '\0');
    const int escritos = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(texto.data()),
                                         bytes.data(), static_cast<int>(bytes.size()));
    texto.resize(static_cast<std::size_t>(escritos));
    return texto;
}

// Absent when the text is not base64 of exactly `tamanho` bytes.
std::optional<std::vector<unsigned char>> deBase64(const std::string& texto, std::size_t tamanho) {
    if (texto.size() != 4 * ((tamanho + 2) / 3)) return std::nullopt;
    std::vector<unsigned char> bytes(texto.size() / 4 * 3);
    if (EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(texto.data()),
                        static_cast<int>(texto.size())) < 0)
        return std::nullopt;
    // EVP_DecodeBlock keeps the zero bytes that stand for the padding; they must be padding only.
    const std::size_t preenchimento = bytes.size() - tamanho;
    for (std::size_t i = 0; i < preenchimento; ++i)
        if (texto[texto.size() - 1 - i] != '=') return std::nullopt;
    bytes.resize(tamanho);
    return bytes;
}

Chave lerChavePrivada(std::string_view pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Chave chave(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!chave || EVP_PKEY_get_id(chave.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error("a chave não é uma chave privada Ed25519");
    return chave;
}

std::vector<unsigned char> chavePublica(EVP_PKEY* chave) {
    std::vector<unsigned char> bytes(tamanhoDaChavePublica);
    std::size_t tamanho = bytes.size();
    if (EVP_PKEY_get_raw_public_key(chave, bytes.data(), &tamanho) != 1 ||
        tamanho != tamanhoDaChavePublica)
        throw std::runtime_error("não foi possível ler a chave pública");
    return bytes;
}

std::string impressaoDe(const std::vector<unsigned char>& publica) {
    std::vector<unsigned char> resumo(EVP_MAX_MD_SIZE);
    unsigned int tamanho = 0;
    EVP_Digest(publica.data(), publica.size(), resumo.data(), &tamanho, EVP_sha256(), nullptr);
    resumo.resize(tamanho);
    return "SHA256:" + base64(resumo);
}

int modo(const fs::file_status& estado) {
    return static_cast<int>(estado.permissions() & fs::perms::mask);
}

// What the manifest records of one entry under the bundle: a folder by its mode, a file by its
// mode and content, a link by its target.
Json descrever(const fs::directory_entry& entrada) {
    const auto estado = entrada.symlink_status();
    if (fs::is_symlink(estado)) return {{"link", fs::read_symlink(entrada.path()).string()}};
    if (fs::is_directory(estado)) return {{"modo", modo(estado)}};
    if (fs::is_regular_file(estado))
        return {{"modo", modo(estado)}, {"sha256", FeskCore::SHA256::arquivo(entrada.path())}};
    throw std::runtime_error("não é arquivo, pasta nem link: " + entrada.path().string());
}

// Every folder, file and link under the bundle by its "/"-separated relative path. The signature
// file is not part of what it signs.
std::map<std::string, Json> conteudo(const fs::path& app) {
    std::map<std::string, Json> entradas;
    for (const auto& entrada : fs::recursive_directory_iterator(app)) {
        const auto relativo = entrada.path().lexically_relative(app).generic_string();
        if (relativo == nomeDoArquivo) continue;
        entradas.emplace(relativo, descrever(entrada));
    }
    return entradas;
}

// Unpacking takes those bits off every file and folder, so a bundle signed with them could never
// verify once downloaded.
void recusarBitsProibidos(const fs::path& app) {
    for (const auto& entrada : fs::recursive_directory_iterator(app)) {
        const auto estado = entrada.symlink_status();
        if (!fs::is_symlink(estado) &&
            (static_cast<mode_t>(estado.permissions()) & Pacote::bitsProibidos) != 0)
            throw std::runtime_error(
                "o app deixa outros escreverem ou tem setuid, setgid ou sticky: " +
                entrada.path().string());
    }
}

fs::path arquivoDaAssinatura(const fs::path& app) {
    return app / nomeDoArquivo;
}

struct Selo {
    Json manifesto;
    std::vector<unsigned char> chavePublica;
};

// The manifest of a signature file whose Ed25519 signature verifies; absent otherwise.
std::optional<Selo> lerSelo(const fs::path& app) {
    std::error_code erro;
    if (!fs::is_directory(fs::symlink_status(app, erro)) ||
        !fs::is_regular_file(fs::symlink_status(arquivoDaAssinatura(app), erro)))
        return std::nullopt;
    std::ifstream entrada(arquivoDaAssinatura(app), std::ios::binary);
    const Json selo = Json::parse(entrada, nullptr, false);
    if (!selo.is_object() || !selo.contains("manifesto") || !selo["manifesto"].is_string() ||
        !selo.contains("chave") || !selo["chave"].is_string() || !selo.contains("assinatura") ||
        !selo["assinatura"].is_string())
        return std::nullopt;
    const auto& manifesto = selo["manifesto"].get_ref<const std::string&>();
    auto publica = deBase64(selo["chave"].get<std::string>(), tamanhoDaChavePublica);
    const auto assinatura = deBase64(selo["assinatura"].get<std::string>(), tamanhoDaAssinatura);
    if (!publica || !assinatura) return std::nullopt;

    Chave chave(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publica->data(), publica->size()));
    Contexto contexto(EVP_MD_CTX_new());
    if (!chave || !contexto ||
        EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, chave.get()) != 1 ||
        EVP_DigestVerify(contexto.get(), assinatura->data(), assinatura->size(),
                         reinterpret_cast<const unsigned char*>(manifesto.data()),
                         manifesto.size()) != 1)
        return std::nullopt;

    Json lido = Json::parse(manifesto, nullptr, false);
    if (!lido.is_object() || !lido.contains("arquivos") || !lido["arquivos"].is_object() ||
        !lido.contains("signatario") || !lido["signatario"].is_string())
        return std::nullopt;
    return Selo{std::move(lido), std::move(*publica)};
}

}  // namespace

std::string gerarChavePrivada() {
    Chave chave(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Bio bio(BIO_new(BIO_s_mem()));
    if (!chave || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        throw std::runtime_error("não foi possível gerar a chave");
    char* dados = nullptr;
    const long tamanho = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<std::size_t>(tamanho));
}

std::string impressaoDigital(std::string_view chavePrivadaPem) {
    return impressaoDe(chavePublica(lerChavePrivada(chavePrivadaPem).get()));
}

void assinar(const fs::path& app, std::string_view chavePrivadaPem, std::string_view signatario) {
    const Chave chave = lerChavePrivada(chavePrivadaPem);
    recusarBitsProibidos(app);
    Json arquivos = Json::object();
    for (auto& [caminho, descricao] : conteudo(app))
        arquivos[caminho] = std::move(descricao);
    std::string manifesto;
    try {
        manifesto = Json{{"signatario", signatario}, {"arquivos", std::move(arquivos)}}.dump();
    } catch (const Json::type_error&) {
        throw std::runtime_error("o app tem um nome que não é UTF-8");
    }

    Contexto contexto(EVP_MD_CTX_new());
    std::vector<unsigned char> assinatura(tamanhoDaAssinatura);
    std::size_t tamanho = assinatura.size();
    if (!contexto ||
        EVP_DigestSignInit(contexto.get(), nullptr, nullptr, nullptr, chave.get()) != 1 ||
        EVP_DigestSign(contexto.get(), assinatura.data(), &tamanho,
                       reinterpret_cast<const unsigned char*>(manifesto.data()),
                       manifesto.size()) != 1)
        throw std::runtime_error("não foi possível assinar");

    const Json selo{{"manifesto", manifesto},
                    {"chave", base64(chavePublica(chave.get()))},
                    {"assinatura", base64(assinatura)}};
    std::ofstream saida(arquivoDaAssinatura(app), std::ios::binary | std::ios::trunc);
    saida << selo.dump(2) << '\n';
    saida.close();
    if (!saida) throw std::runtime_error("não foi possível gravar a assinatura em " + app.string());
}

bool verificar(const fs::path& app) {
    try {
        const auto selo = lerSelo(app);
        if (!selo) return false;
        const auto& esperados = selo->manifesto["arquivos"];
        const auto presentes = conteudo(app);
        if (presentes.size() != esperados.size()) return false;
        for (const auto& [caminho, descricao] : presentes) {
            const auto esperado = esperados.find(caminho);
            if (esperado == esperados.end() || *esperado != descricao) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Signatario> signatario(const fs::path& app) {
    try {
        const auto selo = lerSelo(app);
        if (!selo) return std::nullopt;
        auto nome = selo->manifesto["signatario"].get<std::string>();
        if (nome.empty()) return std::nullopt;
        return Signatario{std::move(nome), impressaoDe(selo->chavePublica)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace FeskNotch::AssinaturaDoApp
