// The account: saving a checked server address and key, signing out, and quitting.
#include <QString>
#include <QThread>
#include <algorithm>
#include <regex>

#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

namespace {

std::string aparado(const std::string& texto) {
    return QString::fromStdString(texto).trimmed().toStdString();
}

// A line break or another control character inside a key would end the request header it
// travels in.
bool chaveValida(const std::string& chave) {
    return chave.starts_with(Modelo::prefixoDaChave) &&
           std::none_of(chave.begin(), chave.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::optional<std::string> Modelo::enderecoDoServidor(const std::string& texto) {
    const std::string digitado = aparado(texto);
    // Whether a scheme was typed is read before the trailing slashes go: "https://" alone is a
    // scheme without a host, not the host "https:".
    const bool comEsquema = digitado.find("://") != std::string::npos;
    const std::string servidor = std::regex_replace(digitado, std::regex("/+$"), "");
    std::string endereco = comEsquema ? servidor : "https://" + servidor;
    const auto url = FeskCore::Url::ler(endereco);
    // Only "https", or "http" to this machine, so the key never crosses a network in clear.
    if (!url || !url->aceitaChave()) return std::nullopt;
    return endereco;
}

void Modelo::salvarAjustes() {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto texto = enderecoDoServidor(servidorTexto_);
    const auto url = texto ? FeskCore::Url::ler(*texto) : std::nullopt;
    if (!url) {
        erroAjustes(std::string("Endereço do servidor inválido"));
        return;
    }
    std::string chave = aparado(chaveTexto_);
    if (chave.empty()) {
        // The stored key goes only to the server it was stored for.
        const auto guardado = FeskCore::Url::ler(Ajustes::servidor());
        if (guardado && guardado->origem() == url->origem()) chave = Ajustes::chave().value_or("");
    }
    if (!chaveValida(chave)) {
        erroAjustes("Cole a chave do fesk.drive (começa com " + std::string(prefixoDaChave) + ")");
        return;
    }
    testando(true);
    erroAjustes(std::nullopt);
    trabalhos_.iniciar(
        std::stop_token(),
        [api = FeskCore::DriveAPI(*url, chave, FeskCore::DriveAPI::sessaoSemCache())] {
            return api.conta();
        },
        [this, texto = *texto, chave](Saida<FeskCore::DriveAPI::Conta> saida) {
            if (saida.erro) {
                erroAjustes(saida.textoDoErro());
                testando(false);
                return;
            }
            auto& ajustes = Ajustes::padrao();
            ajustes.definirTexto("servidor", texto);
            Ajustes::chave(chave);
            ajustes.definirTexto("email", saida.valor->email);
            email(saida.valor->email);
            temChave(true);
            chaveTexto("");
            tela(Tela::busca);
            testando(false);
            // Items waiting for a key would otherwise wait for an unrelated event.
            proximo();
        });
}

void Modelo::sairDaConta() {
    Q_ASSERT(QThread::currentThread() == thread());
    // Marks the key as moved out of the keychain, deletes the key file and the legacy item.
    Ajustes::chave(std::nullopt);
    Ajustes::padrao().remover("email");
    email(std::nullopt);
    temChave(false);
}

void Modelo::sair() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (enviando() && !ambiente_.perguntas.confirmarSaida()) return;
    ambiente_.encerrar();
}

}  // namespace FeskNotch
