#include "FeskNotch/Servicos/Atualizador.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "FeskCore/ArquivoTemporario.h"
#include "FeskCore/Base/Descritor.h"
#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Texto.h"
#include "FeskCore/Base/Url.h"
#include "FeskCore/SHA256.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/AssinaturaDoApp.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Extracao.h"
#include "FeskNotch/Servicos/Lugares.h"
#include "FeskNotch/Servicos/Pacote.h"

extern char** environ;

namespace FeskNotch::Atualizador {
namespace {

namespace fs = std::filesystem;
using FeskCore::Descritor;
using FeskCore::Sessao;
using FeskCore::Url;

// Written last into a stage: a stage without it is partial and never installed.
constexpr const char* nomeDaMarca = "completo";

std::atomic<bool> trocaJaAgendada{false};

fs::path pastaDoCache() {
    return Lugares::cache() / "zuviz.fesk.notch";
}

fs::path palco() {
    return pastaDoCache() / "atualizacao";
}

// A folder removed with everything in it when this goes out of scope, unless kept.
class PastaProvisoria {
public:
    explicit PastaProvisoria(fs::path caminho) : caminho_(std::move(caminho)) {}
    ~PastaProvisoria() {
        std::error_code ignorado;
        if (!mantida_) fs::remove_all(caminho_, ignorado);
    }
    PastaProvisoria(const PastaProvisoria&) = delete;
    PastaProvisoria& operator=(const PastaProvisoria&) = delete;

    const fs::path& caminho() const { return caminho_; }
    void manter() { mantida_ = true; }

private:
    const fs::path caminho_;
    bool mantida_ = false;
};

// Passes a downloaded body on to its file and hashes it on the way, so memory stays flat
// whatever the archive's size.
class DestinoResumido final : public FeskCore::DestinoEmFluxo {
public:
    explicit DestinoResumido(FeskCore::DestinoEmFluxo& destino) : destino_(destino) {}

    void receber(std::span<const char> pedaco) override {
        destino_.receber(pedaco);
        resumo_.adicionar({reinterpret_cast<const std::uint8_t*>(pedaco.data()), pedaco.size()});
    }

    std::string sha256() { return resumo_.hexFinal(); }

private:
    FeskCore::DestinoEmFluxo& destino_;
    FeskCore::SHA256::Contexto resumo_;
};

// The server text without its "/"s at either end, then the manifest's path. None for an address
// with user information: the HTTP client would send it along as a credential.
std::optional<Url> enderecoDoManifesto() {
    std::string servidor = Ajustes::servidor();
    const auto inicio = servidor.find_first_not_of('/');
    servidor = inicio == std::string::npos
                   ? std::string()
                   : servidor.substr(inicio, servidor.find_last_not_of('/') - inicio + 1);
    auto endereco = Url::ler(servidor + "/downloads/fesk.notch.json");
    if (endereco && endereco->temUsuario()) return std::nullopt;
    return endereco;
}

// A whole number in base 10 with an optional sign, as the version pieces are written; any other
// piece (such as "0b", or one too large) counts as 0.
std::int64_t numeroDaVersao(std::string_view peca) {
    if (!peca.empty() && peca.front() == '+') peca.remove_prefix(1);
    std::int64_t numero = 0;
    const auto [fim, erro] = std::from_chars(peca.data(), peca.data() + peca.size(), numero);
    return erro == std::errc() && fim == peca.data() + peca.size() ? numero : 0;
}

std::vector<std::int64_t> numerosDaVersao(std::string_view versao) {
    std::vector<std::int64_t> numeros;
    std::size_t inicio = 0;
    while (inicio <= versao.size()) {
        const auto ponto = std::min(versao.find('.', inicio), versao.size());
        if (ponto > inicio)
            numeros.push_back(numeroDaVersao(versao.substr(inicio, ponto - inicio)));
        inicio = ponto + 1;
    }
    return numeros;
}

// Whole-bundle signature, then the same bundle identifier and the same signer as the running
// application, an absent value matching only an absent one.
bool mesmaOrigem(const fs::path& novo) {
    const auto emUso = Pacote::pasta();
    return AssinaturaDoApp::verificar(novo) &&
           Pacote::identificador(novo) == Pacote::identificador(emUso) &&
           assinatura(novo) == assinatura(emUso);
}

// Streams the archive into `arquivo` (in an existing folder); returns its SHA-256.
std::string baixar(const Url& endereco, const fs::path& arquivo) {
    const Descritor pasta(
        ::open(arquivo.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pasta.valido())
        throw std::system_error(errno, std::generic_category(), arquivo.parent_path().string());
    FeskCore::ArquivoTemporario baixado(pasta.fd(), arquivo.filename().string());
    DestinoResumido destino(baixado);
    Sessao sessao;
    const auto resposta = sessao.enviar(
        Sessao::Pedido{
            .url = endereco,
            .metodo = "GET",
            .cabecalhos = {},
            .corpo = {},
            .tempoLimite = 60,
        },
        destino, {});
    if (resposta.status != 200) throw Erro("Não foi possível baixar a atualização");
    // The folder is new: nothing else can hold the name.
    if (!baixado.colocar())
        throw fs::filesystem_error("não foi possível gravar", arquivo,
                                   std::make_error_code(std::errc::file_exists));
    return destino.sha256();
}

// The verified bundle of the archive at `arquivo`, unpacked beside it.
fs::path conferir(const Versao& versao, const fs::path& arquivo, const std::string& resumo) {
    if (versao.sha256 && resumo != FeskCore::Texto::minusculasAscii(*versao.sha256))
        throw Erro("O arquivo da atualização não confere");
    const auto pasta = arquivo.parent_path();
    if (!Extracao::extrairZip(arquivo, pasta))
        throw Erro("O arquivo da atualização veio estragado");
    const auto app = pasta / "fesk.notch.app";
    std::error_code erro;
    if (!fs::exists(fs::symlink_status(app, erro))) throw Erro("A atualização não tem o app");
    if (!mesmaOrigem(app)) throw Erro("A atualização não tem a assinatura do fesk.notch");
    fs::remove(arquivo, erro);
    return app;
}

// A rename, or a copy when the two places are on different file systems (the system's temporary
// folder often is).
void mover(const fs::path& origem, const fs::path& destino) {
    std::error_code erro;
    fs::rename(origem, destino, erro);
    if (!erro) return;
    if (erro != std::errc::cross_device_link)
        throw fs::filesystem_error("não foi possível mover", origem, destino, erro);
    Disco::copiarArvore(origem, destino);
}

// A new folder only its owner can enter (mode 0700), named `prefixo` and six random characters
// inside `pai`: nobody else can change what is checked in it before it is used.
fs::path novaPastaPrivada(const fs::path& pai, const std::string& prefixo) {
    fs::create_directories(pai);
    std::string modelo = (pai / (prefixo + "XXXXXX")).string();
    if (!::mkdtemp(modelo.data())) throw std::system_error(errno, std::generic_category(), modelo);
    return modelo;
}

// A new hidden folder beside the stage, on the stage's own file system, so that a stage filled
// there can be renamed into place whole.
fs::path novaPastaOculta() {
    return novaPastaPrivada(pastaDoCache(), ".atualizacao-");
}

// Builds the new stage beside the current one and swaps it in, so that the stage folder is at
// every moment either absent or whole and marked complete. A failure leaves the current stage.
void encenar(const fs::path& novo) {
    const PastaProvisoria oculta(novaPastaOculta());
    mover(novo, oculta.caminho() / "fesk.notch.app");
    if (!Disco::gravarAtomicamente(oculta.caminho() / nomeDaMarca, ""))
        throw fs::filesystem_error("não foi possível marcar", oculta.caminho() / nomeDaMarca,
                                   std::make_error_code(std::errc::io_error));

    const auto anterior = fs::path(oculta.caminho()).concat("-anterior");
    std::error_code erro;
    fs::rename(palco(), anterior, erro);
    if (erro && erro != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("não foi possível trocar o palco", palco(), erro);
    fs::rename(oculta.caminho(), palco(), erro);
    if (erro) {
        std::error_code ignorado;
        fs::rename(anterior, palco(), ignorado);
        throw fs::filesystem_error("não foi possível trocar o palco", palco(), erro);
    }
    fs::remove_all(anterior, erro);
}

// The running application can be swapped only when it runs from its bundle folder (never from a
// folder of loose executables, which the swap would delete whole) and the folder holding that
// bundle is writable.
bool trocavel() {
    const auto emUso = Pacote::pasta();
    return emUso.filename() == "fesk.notch.app" && ::access(emUso.parent_path().c_str(), W_OK) == 0;
}

// A path as one literal shell word: inside single quotes nothing is special, and a single quote
// itself is closed, escaped and reopened.
std::string literal(const fs::path& caminho) {
    std::string texto = "'";
    for (const char c : caminho.string()) {
        if (c == '\'')
            texto += "'\\''";
        else
            texto += c;
    }
    return texto + "'";
}

// Waits for `processo` to end and, when the stage is marked complete, replaces the running bundle
// by the staged one: the old bundle is renamed aside and removed only once the new one is in,
// and put back when the move fails (a full disk). Then removes the stage and, when asked, starts
// the application detached from the script. Every path is one literal word, whatever characters
// it holds.
std::string scriptDeTroca(pid_t processo, bool reabrir) {
    const auto emUso = literal(Pacote::pasta());
    const auto antigo = literal(Pacote::pasta().parent_path() / ".fesk.notch.app.antigo");
    const auto pronto = literal(appPronto());
    std::string script;
    script += "while kill -0 " + std::to_string(processo) + " 2>/dev/null; do sleep 0.2; done\n";
    script += "[ -f " + literal(palco() / nomeDaMarca) + " ] && [ -d " + pronto + " ] || exit 0\n";
    script += "rm -rf " + antigo + "\n";
    script += "if mv -T " + emUso + " " + antigo + "; then\n";
    script += "  if mv -T " + pronto + " " + emUso + "; then rm -rf " + antigo + "\n";
    script += "  else rm -rf " + emUso + "; mv -T " + antigo + " " + emUso + "; fi\n";
    script += "fi\n";
    script += "rm -rf " + literal(palco()) + "\n";
    if (reabrir)
        script += "setsid " + literal(Pacote::pasta() / Pacote::executavel().filename()) +
                  " </dev/null >/dev/null 2>&1 &";
    return script;
}

// Starts the shell on the script in a session of its own, so that it outlives this process,
// with the standard streams on the null device and no other descriptor of ours.
bool iniciarDesligado(const std::string& script) {
    posix_spawn_file_actions_t acoes;
    posix_spawnattr_t atributos;
    posix_spawn_file_actions_init(&acoes);
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
    for (const int descritor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&acoes, descritor, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addclosefrom_np(&acoes, STDERR_FILENO + 1);
    const char* argumentos[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t processo = 0;
    const int erro = posix_spawn(&processo, "/bin/sh", &acoes, &atributos,
                                 const_cast<char* const*>(argumentos), environ);
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acoes);
    return erro == 0;
}

void descartarPalco() {
    std::error_code ignorado;
    fs::remove_all(palco(), ignorado);
}

// Arranges the swap of a newer complete stage whose bundle still passes the download's checks,
// when the running bundle can be swapped; deletes any other stage. True when the swap script
// was started.
bool agendarTroca(bool reabrir) {
    if (!versaoPronta()) {
        descartarPalco();
        return false;
    }
    const bool podeTrocar = trocavel();
    if (podeTrocar && !mesmaOrigem(appPronto())) {
        descartarPalco();
        return false;
    }
    trocaJaAgendada = true;
    return podeTrocar && iniciarDesligado(scriptDeTroca(::getpid(), reabrir));
}

}  // namespace

std::optional<Versao> lerVersao(std::string_view json) {
    const auto manifesto = nlohmann::json::parse(json, nullptr, false);
    if (!manifesto.is_object()) return std::nullopt;
    const auto texto = [&](const char* chave) { return manifesto.find(chave); };
    const auto versao = texto("versao");
    const auto url = texto("url");
    if (versao == manifesto.end() || !versao->is_string() || url == manifesto.end() ||
        !url->is_string())
        return std::nullopt;
    Versao lida{versao->get<std::string>(), url->get<std::string>(), {}, {}};
    for (auto [chave, destino] :
         {std::pair{"novidades", &lida.novidades}, std::pair{"sha256", &lida.sha256}}) {
        const auto valor = texto(chave);
        if (valor == manifesto.end() || valor->is_null()) continue;
        if (!valor->is_string()) return std::nullopt;
        *destino = valor->get<std::string>();
    }
    return lida;
}

const std::string& atual() {
    static const std::string versao = Pacote::versao(Pacote::pasta()).value_or("0");
    return versao;
}

bool maisNova(std::string_view versao, std::string_view que) {
    const auto primeira = numerosDaVersao(versao);
    const auto segunda = numerosDaVersao(que);
    for (std::size_t i = 0; i < std::max(primeira.size(), segunda.size()); ++i) {
        const auto a = i < primeira.size() ? primeira[i] : 0;
        const auto b = i < segunda.size() ? segunda[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

std::optional<Versao> procurar() {
    try {
        const auto endereco = enderecoDoManifesto();
        if (!endereco) return std::nullopt;
        Sessao sessao;
        const auto resposta = sessao.enviar(Sessao::Pedido{
            .url = *endereco,
            .metodo = "GET",
            .cabecalhos = {{"User-Agent", "fesk.notch/" + atual()}},
            .corpo = {},
            .tempoLimite = 20,
        });
        if (resposta.status != 200) return std::nullopt;
        auto versao = lerVersao(resposta.corpo);
        if (!versao || !maisNova(versao->versao, atual())) return std::nullopt;
        return versao;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

fs::path baixarEConferir(const Versao& versao) {
    const auto manifesto = enderecoDoManifesto();
    if (!manifesto) throw Erro("Endereço da atualização inválido");
    const auto endereco = manifesto->resolvendo(versao.url);
    if (!endereco) throw Erro("Endereço da atualização inválido");

    // Whatever ends the attempt, a refusal or an error, takes its folder with it.
    PastaProvisoria pasta(novaPastaPrivada(fs::temp_directory_path(), "fesk.notch-atualizacao-"));
    const auto arquivo = pasta.caminho() / "fesk.notch.zip";
    const auto resumo = baixar(*endereco, arquivo);
    auto app = conferir(versao, arquivo, resumo);
    pasta.manter();
    return app;
}

std::optional<std::string> assinatura(const fs::path& app) {
    const auto signatario = AssinaturaDoApp::signatario(app);
    if (!signatario) return std::nullopt;
    return signatario->nome + " (" + signatario->impressao + ")";
}

fs::path appPronto() {
    return palco() / "fesk.notch.app";
}

std::optional<std::string> versaoPronta() {
    std::error_code erro;
    if (!fs::is_regular_file(fs::symlink_status(palco() / nomeDaMarca, erro))) return std::nullopt;
    auto versao = Pacote::versao(appPronto());
    if (!versao || !maisNova(*versao, atual())) return std::nullopt;
    return versao;
}

void preparar(const Versao& versao) {
    if (versaoPronta() == versao.versao) return;
    const auto novo = baixarEConferir(versao);
    const PastaProvisoria temporaria(novo.parent_path());
    encenar(novo);
}

void instalar(const Versao& versao) {
    preparar(versao);
    if (!versaoPronta()) throw Erro("A atualização não ficou pronta");
    if (!trocavel())
        throw Erro("Sem permissão para trocar o app em " + Pacote::pasta().parent_path().string());
    if (!agendarTroca(true)) throw Erro("A atualização não ficou pronta");
}

bool trocarDepoisDeFechar(bool reabrir) {
    try {
        return agendarTroca(reabrir);
    } catch (const std::exception&) {
        return false;
    }
}

bool trocaAgendada() {
    return trocaJaAgendada;
}

void limparCacheAntigo() {
    // Listed first, removed after: a folder changing under its reader may skip names.
    std::vector<fs::path> entradas;
    std::error_code erro;
    for (fs::directory_iterator it(pastaDoCache(), erro), fim; !erro && it != fim;
         it.increment(erro))
        entradas.push_back(it->path());
    for (const auto& entrada : entradas) {
        std::error_code ignorado;
        if (entrada.filename() != "atualizacao") fs::remove_all(entrada, ignorado);
    }
}

}  // namespace FeskNotch::Atualizador
