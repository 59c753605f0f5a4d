#include "ArvoreDeEnvio.h"

#include <algorithm>
#include <map>

#include "FeskCore/MD5.h"

namespace FeskTestes {

using FeskCore::ArquivoLocal;

ArvoreDeEnvio::ArvoreDeEnvio(PastaTemporaria& pasta, const Conteudos& conteudos) {
    for (const auto& [caminho, dados] : conteudos) {
        arquivos_.push_back({.url = pasta.escrever(caminho, dados),
                             .caminho = caminho,
                             .tamanho = static_cast<std::int64_t>(dados.size())});
    }
}

std::vector<ArquivoLocal> ArvoreDeEnvio::sem(const std::string& caminho) const {
    std::vector<ArquivoLocal> saida;
    std::copy_if(arquivos_.begin(), arquivos_.end(), std::back_inserter(saida),
                 [&](const ArquivoLocal& arquivo) { return arquivo.caminho != caminho; });
    return saida;
}

std::vector<std::string> ArvoreDeEnvio::caminhos() const {
    std::vector<std::string> saida;
    for (const auto& arquivo : arquivos_)
        saida.push_back(arquivo.caminho);
    return saida;
}

std::int64_t ArvoreDeEnvio::bytes() const {
    std::int64_t total = 0;
    for (const auto& arquivo : arquivos_)
        total += arquivo.tamanho;
    return total;
}

std::vector<std::string> ArvoreDeEnvio::faltando(const DriveLocal::Servidor& servidor,
                                                 const std::string& pasta) const {
    std::vector<std::string> saida;
    for (const auto& arquivo : arquivos_) {
        const auto guardado = servidor.arquivo(pasta, arquivo.caminho);
        const auto conteudo = servidor.conteudo(pasta, arquivo.caminho);
        bool igual = guardado && guardado->status == "ready" && guardado->size == arquivo.tamanho &&
                     conteudo && conteudo->size() == static_cast<std::size_t>(arquivo.tamanho);
        if (igual) {
            const std::int64_t tamanhoParte = guardado->partSize.value_or(0);
            const std::string esperado =
                tamanhoParte > 0 ? FeskCore::MD5::arquivoEmPartes(arquivo.url, tamanhoParte)
                                 : FeskCore::MD5::arquivo(arquivo.url, 1 << 20);
            const std::string doConteudo = FeskCore::MD5::hex(std::span(
                reinterpret_cast<const std::uint8_t*>(conteudo->data()), conteudo->size()));
            igual = guardado->checksum == esperado &&
                    doConteudo == FeskCore::MD5::arquivo(arquivo.url, 1 << 20);
        }
        if (!igual) saida.push_back(arquivo.caminho);
    }
    return saida;
}

std::int64_t ArvoreDeEnvio::bytesQueFaltam(const FeskCore::DriveAPI& api,
                                           const std::string& pasta) const {
    std::map<std::string, const ArquivoLocal*> porCaminho;
    for (const auto& arquivo : arquivos_)
        porCaminho.emplace(arquivo.caminho, &arquivo);
    std::int64_t faltam = 0;
    for (const auto& registro : api.registrar(pasta, arquivos_, {})) {
        const ArquivoLocal& arquivo = *porCaminho.at(registro.path);
        if (registro.state == "done") continue;
        if (registro.state != "multipart" || registro.partSize.value_or(0) <= 0) {
            faltam += arquivo.tamanho;
            continue;
        }
        const std::int64_t tamanhoParte = *registro.partSize;
        const std::int64_t partes =
            std::max<std::int64_t>(1, (arquivo.tamanho + tamanhoParte - 1) / tamanhoParte);
        faltam += arquivo.tamanho;
        std::map<std::int64_t, FeskCore::DriveAPI::ParteFeita> feitas;
        for (const auto& feita :
             registro.done.value_or(std::vector<FeskCore::DriveAPI::ParteFeita>{}))
            feitas.try_emplace(feita.n, feita);
        for (const auto& [n, feita] : feitas) {
            if (n < 1 || n > partes) continue;
            const std::int64_t inicio = (n - 1) * tamanhoParte;
            const std::int64_t comprimento =
                n < partes ? tamanhoParte : arquivo.tamanho - (partes - 1) * tamanhoParte;
            if (feita.size == comprimento &&
                feita.etag == FeskCore::MD5::trecho(arquivo.url, inicio, comprimento)) {
                faltam -= comprimento;
            }
        }
    }
    return faltam;
}

}  // namespace FeskTestes
