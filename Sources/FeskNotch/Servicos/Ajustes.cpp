#include "FeskNotch/Servicos/Ajustes.h"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "FeskNotch/Servicos/InicioAutomatico.h"
#include "FeskNotch/Servicos/Lugares.h"
#include "FeskNotch/Servicos/Pacote.h"

namespace FeskNotch::Ajustes {
namespace {

using Json = nlohmann::json;

constexpr const char* chaveServidor = "servidor";
constexpr const char* chaveOpcoes = "opcoes";
constexpr const char* chaveBackups = "backups";
constexpr const char* chaveAbrirAoIniciarDefinido = "abrirAoIniciarDefinido";

// Options: the Booleans are always written and required; the others only when present.
constexpr std::pair<const char*, bool Opcoes::*> booleanos[] = {
    {"perguntarCartao", &Opcoes::perguntarCartao},
    {"nomeComData", &Opcoes::nomeComData},
    {"ejetarAoTerminar", &Opcoes::ejetarAoTerminar},
    {"avisarAoTerminar", &Opcoes::avisarAoTerminar},
    {"manterAcordado", &Opcoes::manterAcordado},
    {"pausarEmRedeCara", &Opcoes::pausarEmRedeCara},
};
constexpr std::pair<const char*, std::optional<std::string> Opcoes::*> textosOpcionais[] = {
    {"pastaRestauro", &Opcoes::pastaRestauro},
    {"cor", &Opcoes::cor},
};
constexpr std::pair<const char*, std::optional<bool> Opcoes::*> booleanosOpcionais[] = {
    {"atualizarSozinho", &Opcoes::atualizarSozinho},
    {"todasAsTelas", &Opcoes::todasAsTelas},
    {"fundirNaBarra", &Opcoes::fundirNaBarra},
    {"releitura", &Opcoes::releitura},
};

Json paraJson(const Opcoes& opcoes) {
    Json json = Json::object();
    for (const auto& [nome, campo] : booleanos)
        json[nome] = opcoes.*campo;
    for (const auto& [nome, campo] : textosOpcionais)
        if (opcoes.*campo) json[nome] = *(opcoes.*campo);
    for (const auto& [nome, campo] : booleanosOpcionais)
        if (opcoes.*campo) json[nome] = *(opcoes.*campo);
    return json;
}

// Reads an optional member: missing or null is absent; any other type fails the record.
template <typename T>
bool lerOpcional(const Json& json, const char* nome, std::optional<T>& destino) {
    const auto membro = json.find(nome);
    if (membro == json.end() || membro->is_null()) return true;
    if constexpr (std::is_same_v<T, bool>) {
        if (!membro->is_boolean()) return false;
    } else {
        if (!membro->is_string()) return false;
    }
    destino = membro->template get<T>();
    return true;
}

std::optional<Opcoes> opcoesDeJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    Opcoes opcoes;
    for (const auto& [nome, campo] : booleanos) {
        const auto membro = json.find(nome);
        if (membro == json.end() || !membro->is_boolean()) return std::nullopt;
        opcoes.*campo = membro->get<bool>();
    }
    for (const auto& [nome, campo] : textosOpcionais)
        if (!lerOpcional(json, nome, opcoes.*campo)) return std::nullopt;
    for (const auto& [nome, campo] : booleanosOpcionais)
        if (!lerOpcional(json, nome, opcoes.*campo)) return std::nullopt;
    return opcoes;
}

std::optional<PastaPadrao> pastaDeJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto nome = json.find("nome");
    if (id == json.end() || !id->is_string() || nome == json.end() || !nome->is_string())
        return std::nullopt;
    return PastaPadrao{id->get<std::string>(), nome->get<std::string>()};
}

std::optional<Json> jsonDosDados(const std::string& chave) {
    const auto dados = padrao().dados(chave);
    if (!dados) return std::nullopt;
    auto json = Json::parse(*dados, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

// Text that is not UTF-8 cannot be encoded; like a failed encoding, nothing is stored then.
std::optional<std::string> dadosDoJson(const Json& json) {
    try {
        return json.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::string chavePastaPadrao() {
    return "padrao|" + servidor();
}

std::string chaveDoBackup(const std::string& local) {
    return servidor() + "|" + local;
}

using Endereco = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

Endereco endereco(const std::string& texto) {
    Endereco url(curl_url(), &curl_url_cleanup);
    if (url && curl_url_set(url.get(), CURLUPART_URL, texto.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                   CURLUE_OK)
        url.reset();
    return url;
}

std::optional<std::string> parte(CURLU* url, CURLUPart qual) {
    char* valor = nullptr;
    if (curl_url_get(url, qual, &valor, 0) != CURLUE_OK || !valor) return std::nullopt;
    std::string texto = valor;
    curl_free(valor);
    return texto;
}

std::string hostDoPainel(const std::string& host) {
    if (host.starts_with("painel.")) return host;
    static const std::string dominio = [] {
        const auto url = endereco(servidorEmbutido);
        return url ? parte(url.get(), CURLUPART_HOST).value_or("") : "";
    }();
    return "painel." + (host == "www." + dominio ? dominio : host);
}

}  // namespace

Preferencias& padrao() {
    static Preferencias loja(
        [] { return Lugares::configuracao() / "fesk.notch" / "ajustes.json"; });
    return loja;
}

std::string servidor() {
    return padrao().texto(chaveServidor).value_or(servidorEmbutido);
}

std::optional<FeskCore::DriveAPI> api() {
    auto chaveDeAcesso = chave();
    if (!chaveDeAcesso) return std::nullopt;
    auto url = FeskCore::Url::ler(servidor());
    // An address stored before it had to pass the account's rule gets no key either.
    if (!url || !url->aceitaChave()) return std::nullopt;
    return FeskCore::DriveAPI(std::move(*url), std::move(*chaveDeAcesso),
                              FeskCore::DriveAPI::sessaoSemCache());
}

std::optional<std::string> painel(std::string_view pagina) {
    if (!pagina.starts_with('/')) return std::nullopt;
    const auto url = endereco(servidor());
    if (!url) return std::nullopt;
    const auto host = parte(url.get(), CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    const std::string caminho(pagina);
    // Only scheme, host, port, query and fragment carry over; credentials do not.
    if (curl_url_set(url.get(), CURLUPART_HOST, hostDoPainel(*host).c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, caminho.c_str(), CURLU_URLENCODE) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK)
        return std::nullopt;
    return parte(url.get(), CURLUPART_URL);
}

std::optional<std::string> backupDe(const std::string& local) {
    const auto backups = padrao().dicionario(chaveBackups);
    if (!backups) return std::nullopt;
    const auto achado = backups->find(chaveDoBackup(local));
    if (achado == backups->end()) return std::nullopt;
    return achado->second;
}

void lembrar(const std::string& local, const std::string& backup) {
    auto backups = padrao().dicionario(chaveBackups).value_or(Preferencias::Dicionario{});
    backups[chaveDoBackup(local)] = backup;
    padrao().definirDicionario(chaveBackups, backups);
}

Opcoes opcoes() {
    const auto json = jsonDosDados(chaveOpcoes);
    if (!json) return {};
    return opcoesDeJson(*json).value_or(Opcoes{});
}

void opcoes(const Opcoes& novas) {
    if (const auto dados = dadosDoJson(paraJson(novas))) padrao().definirDados(chaveOpcoes, *dados);
}

std::optional<PastaPadrao> pastaPadrao() {
    const auto json = jsonDosDados(chavePastaPadrao());
    if (!json) return std::nullopt;
    return pastaDeJson(*json);
}

void pastaPadrao(const std::optional<PastaPadrao>& pasta) {
    const auto chave = chavePastaPadrao();
    const auto dados =
        pasta ? dadosDoJson(Json{{"id", pasta->id}, {"nome", pasta->nome}}) : std::nullopt;
    if (dados)
        padrao().definirDados(chave, *dados);
    else
        padrao().remover(chave);
}

void abrirAoIniciar(bool ligar) {
    if (ligar)
        InicioAutomatico::registrar(Pacote::executavel());
    else
        InicioAutomatico::desregistrar();
    padrao().definirBooleano(chaveAbrirAoIniciarDefinido, true);
}

void registrarAoIniciarNaPrimeiraVez() {
    registrarAoIniciarNaPrimeiraVez(Pacote::pasta());
}

void registrarAoIniciarNaPrimeiraVez(const std::filesystem::path& pacote) {
    if (padrao().booleano(chaveAbrirAoIniciarDefinido).value_or(false)) return;
    const auto caminho = pacote.string();
    const auto aplicativosDoUsuario = (Lugares::casa() / "Applications").string() + "/";
    if (caminho.starts_with("/opt/") || caminho.starts_with(aplicativosDoUsuario))
        abrirAoIniciar(true);
}

}  // namespace FeskNotch::Ajustes
