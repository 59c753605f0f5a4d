#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Keeps the application up to date from the manifest the service publishes: checks for a newer
// version, downloads and verifies it (checksum, safe unpacking, bundle signature, identifier and
// signer), stages it in the caches folder and swaps it in after the process has ended.
namespace FeskNotch::Atualizador {

// The update manifest "downloads/fesk.notch.json".
struct Versao {
    std::string versao;  // numbers separated by "."
    std::string url;     // the zip archive; may be relative to the manifest's address
    std::optional<std::string> novidades;
    std::optional<std::string> sha256;  // hexadecimal, either case

    bool operator==(const Versao&) const = default;
};

// Strict: "versao" and "url" must be text, "novidades" and "sha256" text or null when present.
std::optional<Versao> lerVersao(std::string_view json);

// The failure of an update step; the message is shown to the user as it is.
class Erro : public std::exception {
public:
    explicit Erro(std::string mensagem) : mensagem_(std::move(mensagem)) {}
    const std::string& mensagem() const { return mensagem_; }
    const char* what() const noexcept override { return mensagem_.c_str(); }

private:
    std::string mensagem_;
};

// The running application's version, from its bundle's metadata; "0" when there is none.
// Read once: the bundle on disk only changes by a swap after the process has ended.
const std::string& atual();

// Whether the version text `versao` is newer than `que`: numbers compared place by place, a
// missing place counting as 0 and a piece that is not a number (such as "0b") as 0.
bool maisNova(std::string_view versao, std::string_view que);

// A manifest newer than the running version, or absent; every failure reads as absent.
std::optional<Versao> procurar();

// Streams the archive of the manifest into a new temporary folder, hashing it as it arrives,
// checks it and unpacks it; returns the verified bundle inside that folder. Throws Erro with the
// step's message, or the transport or filesystem error as it came; the folder is then gone.
std::filesystem::path baixarEConferir(const Versao& versao);

// The signing authority of a bundle: the signer's name with the fingerprint of the key that
// verified its signature; absent when unsigned or signed ad hoc.
std::optional<std::string> assinatura(const std::filesystem::path& app);

// The staged bundle: "fesk.notch.app" in the stage folder.
std::filesystem::path appPronto();

// The staged version when the stage is marked complete and its version is newer than the running
// one.
std::optional<std::string> versaoPronta();

// Stages the update unless that version is staged already: the verified bundle goes into a hidden
// folder beside the stage (a copy when the temporary folder is on another file system), is marked
// complete there and renamed into place whole. Nothing in the stage changes when the download, a
// check or the copy fails; the temporary folder is removed either way.
void preparar(const Versao& versao);

// Stages the update when needed and arranges the swap with reopening; the caller then ends the
// application. Throws Erro "A atualização não ficou pronta" (also when the staged bundle no
// longer passes the download's checks) or "Sem permissão para trocar o app em <folder>", and what
// preparar throws.
void instalar(const Versao& versao);

// Starts the script that swaps the staged bundle in once this process has ended (and reopens the
// application when asked), after checking the staged bundle again as the download was checked;
// deletes a stage that is not newer, not complete or fails that check. True when the script was
// started. Never throws.
bool trocarDepoisDeFechar(bool reabrir);

// True once trocarDepoisDeFechar found a newer staged update in this process.
bool trocaAgendada();

// Empties the application's caches folder except the stage. Never throws.
void limparCacheAntigo();

}  // namespace FeskNotch::Atualizador
