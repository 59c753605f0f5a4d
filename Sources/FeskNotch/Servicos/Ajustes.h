#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "FeskCore/DriveAPI.h"
#include "FeskNotch/Servicos/Preferencias.h"

namespace FeskNotch::Ajustes {

// The service's own address, used while the store holds no "servidor".
inline constexpr const char* servidorEmbutido = "https://feskdrive.com.br";

// The user's options; stored as JSON under "opcoes".
struct Opcoes {
    bool perguntarCartao = false;
    bool nomeComData = false;
    bool ejetarAoTerminar = false;
    bool avisarAoTerminar = false;
    bool manterAcordado = true;
    bool pausarEmRedeCara = true;
    std::optional<std::string> pastaRestauro;
    std::optional<std::string> cor;
    // Absent counts as on.
    std::optional<bool> atualizarSozinho;
    // Absent counts as off.
    std::optional<bool> todasAsTelas;
    std::optional<bool> fundirNaBarra;
    std::optional<bool> releitura;

    bool operator==(const Opcoes&) const = default;
};

// A backup folder on the service.
struct PastaPadrao {
    std::string id;
    std::string nome;

    bool operator==(const PastaPadrao&) const = default;
};

// The application's settings store: $XDG_CONFIG_HOME/fesk.notch/ajustes.json.
Preferencias& padrao();

// The stored "servidor" exactly as written (no trimming: "x" and "x/" are two servers), else
// the built-in address. Read afresh at every call.
std::string servidor();

// The service client for the server text and the access key, on the process-wide session;
// absent without a key, or when the server text is not an address the key may go to
// (FeskCore::Url::aceitaChave).
std::optional<FeskCore::DriveAPI> api();

// The address of a page (a path such as "/drive") on the service's web panel: the server's host
// with "painel." in front (a "www." form of the built-in domain loses its "www."), with the
// server's scheme, port, query and fragment. Absent when the server text has no host or the page
// does not begin with "/".
std::optional<std::string> painel(std::string_view pagina);

// The service folder remembered for a local key on the current server.
std::optional<std::string> backupDe(const std::string& local);
void lembrar(const std::string& local, const std::string& backup);

// Unreadable or missing stored options read as the initial ones.
Opcoes opcoes();
void opcoes(const Opcoes& novas);

// The default destination on the current server; an absent value removes it.
std::optional<PastaPadrao> pastaPadrao();
void pastaPadrao(const std::optional<PastaPadrao>& pasta);

// Switches launch at login; failures leave things as they were. Either way, marks launch at
// login as chosen ("abrirAoIniciarDefinido").
void abrirAoIniciar(bool ligar);

// Turns launch at login on when it was never chosen and the bundle runs from an applications
// folder: under "/opt/" or "~/Applications/". Anywhere else nothing happens, so a later first
// start from such a folder still registers.
void registrarAoIniciarNaPrimeiraVez();
void registrarAoIniciarNaPrimeiraVez(const std::filesystem::path& pacote);

// The access key: the key file's text trimmed of white space, else (only once ever) the legacy
// keychain item moved into the key file.
std::optional<std::string> chave();
// Stores the key unchanged; absent or empty deletes it.
void chave(const std::optional<std::string>& nova);

}  // namespace FeskNotch::Ajustes
