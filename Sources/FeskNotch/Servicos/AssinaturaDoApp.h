#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The signature of an application bundle: a manifest of everything under the bundle by relative
// path (folders by their mode, files by mode and SHA-256, links by their target), signed with
// Ed25519 and kept inside the bundle in the file `nomeDoArquivo`. The manifest carries the signer's
// name; a signature without a name is ad hoc: it proves the bundle whole but names no authority.
namespace FeskNotch::AssinaturaDoApp {

inline constexpr std::string_view nomeDoArquivo = "assinatura.json";

// Who signed a bundle: the name in its manifest and the fingerprint of the public key that
// verified the signature ("SHA256:" and 64 hexadecimal digits).
struct Signatario {
    std::string nome;
    std::string impressao;
};

// A new Ed25519 private key as PEM text (PKCS #8).
std::string gerarChavePrivada();

// The fingerprint of the public half of a PEM private key; throws std::runtime_error when the text
// holds no Ed25519 key.
std::string impressaoDigital(std::string_view chavePrivadaPem);

// Writes the signature file of the bundle, replacing an earlier one. An empty `signatario` signs
// ad hoc. Throws std::runtime_error when the key is not an Ed25519 key or the bundle holds
// something that cannot be signed (a device, a pipe, a name that is not UTF-8, a file or folder
// with any of Pacote::bitsProibidos), and filesystem errors when a file cannot be read.
void assinar(const std::filesystem::path& app, std::string_view chavePrivadaPem,
             std::string_view signatario);

// True only when the signature verifies and every folder, file and link under the bundle is
// exactly the one in the manifest: none changed, missing or extra. Never throws.
bool verificar(const std::filesystem::path& app);

// The signer named by a signature that verifies over its manifest; absent for an unsigned bundle,
// a broken or ad hoc signature. The files themselves are not checked here (`verificar` does).
std::optional<Signatario> signatario(const std::filesystem::path& app);

}  // namespace FeskNotch::AssinaturaDoApp
