#include "FeskCore/ListaDeArquivos.h"

#include <algorithm>
#include <utility>

namespace FeskCore {

ListaDeArquivos::ListaDeArquivos(std::initializer_list<ArquivoLocal> arquivos) {
    registros_.reserve(arquivos.size());
    for (const auto& arquivo : arquivos)
        juntar(arquivo);
}

ListaDeArquivos::ListaDeArquivos(const std::vector<ArquivoLocal>& arquivos) {
    registros_.reserve(arquivos.size());
    for (const auto& arquivo : arquivos)
        juntar(arquivo);
}

ListaDeArquivos ListaDeArquivos::sob(const std::filesystem::path& raiz) {
    ListaDeArquivos lista;
    lista.raiz_ = raiz.native();
    if (!lista.raiz_.ends_with('/')) lista.raiz_ += '/';
    return lista;
}

void ListaDeArquivos::juntar(const ArquivoLocal& arquivo) {
    juntar(false, arquivo.url.native(), arquivo.caminho, arquivo.tamanho, arquivo.modificado);
}

void ListaDeArquivos::juntarSob(std::string_view relativo, std::string_view caminho,
                                std::int64_t tamanho, std::optional<double> modificado) {
    juntar(true, relativo, caminho, tamanho, modificado);
}

void ListaDeArquivos::juntar(bool relativo, std::string_view url, std::string_view caminho,
                             std::int64_t tamanho, std::optional<double> modificado) {
    const bool naUrl = url.ends_with(caminho);
    Registro registro{};
    registro.inicio = texto_.size();
    registro.relativo = relativo;
    registro.temModificado = modificado.has_value();
    registro.url = static_cast<std::uint32_t>(url.size());
    registro.naUrl = naUrl;
    registro.caminho = static_cast<std::uint32_t>(caminho.size());
    registro.tamanho = tamanho;
    registro.modificado = modificado.value_or(0);
    texto_ += url;
    if (!naUrl) texto_ += caminho;
    registros_.push_back(registro);
}

std::string_view ListaDeArquivos::bytesDaUrl(const Registro& registro) const {
    return std::string_view(texto_).substr(registro.inicio, registro.url);
}

std::filesystem::path ListaDeArquivos::url(std::size_t i) const {
    const Registro& registro = registros_[i];
    if (!registro.relativo) return std::filesystem::path(bytesDaUrl(registro));
    std::string caminho;
    caminho.reserve(raiz_.size() + registro.url);
    caminho += raiz_;
    caminho += bytesDaUrl(registro);
    return std::filesystem::path(std::move(caminho));
}

std::string_view ListaDeArquivos::caminhoSemPrefixo(std::size_t i) const {
    const Registro& registro = registros_[i];
    if (registro.naUrl) return bytesDaUrl(registro).substr(registro.url - registro.caminho);
    return std::string_view(texto_).substr(registro.inicio + registro.url, registro.caminho);
}

std::string ListaDeArquivos::caminho(std::size_t i) const {
    const std::string_view proprio = caminhoSemPrefixo(i);
    std::string texto;
    texto.reserve(prefixo_.size() + proprio.size());
    texto += prefixo_;
    texto += proprio;
    return texto;
}

std::optional<double> ListaDeArquivos::modificado(std::size_t i) const {
    const Registro& registro = registros_[i];
    if (!registro.temModificado) return std::nullopt;
    return registro.modificado;
}

ArquivoLocal ListaDeArquivos::operator[](std::size_t i) const {
    return ArquivoLocal{url(i), caminho(i), tamanho(i), modificado(i)};
}

std::int64_t ListaDeArquivos::bytes() const {
    std::int64_t soma = 0;
    for (const Registro& registro : registros_)
        soma += registro.tamanho;
    return soma;
}

ListaDeArquivos ListaDeArquivos::parte(const std::vector<std::size_t>& posicoes) const {
    ListaDeArquivos lista;
    lista.raiz_ = raiz_;
    lista.prefixo_ = prefixo_;
    lista.registros_.reserve(posicoes.size());
    for (const std::size_t i : posicoes) {
        const Registro& registro = registros_[i];
        const std::size_t bytes = registro.url + (registro.naUrl ? 0 : registro.caminho);
        Registro copia = registro;
        copia.inicio = lista.texto_.size();
        lista.texto_.append(texto_, registro.inicio, bytes);
        lista.registros_.push_back(copia);
    }
    return lista;
}

void ListaDeArquivos::tirar(const std::vector<std::size_t>& posicoes) {
    std::size_t proxima = 0;
    filtrar([&](std::size_t i) {
        if (proxima == posicoes.size() || posicoes[proxima] != i) return true;
        ++proxima;
        return false;
    });
}

void ListaDeArquivos::reordenar(std::vector<std::size_t> ordem) {
    // Follows the permutation's cycles, so no second list of records is made.
    for (std::size_t inicio = 0; inicio < ordem.size(); ++inicio) {
        if (ordem[inicio] == inicio) continue;
        const Registro guardado = registros_[inicio];
        for (std::size_t atual = inicio;;) {
            const std::size_t origem = std::exchange(ordem[atual], atual);
            if (origem == inicio) {
                registros_[atual] = guardado;
                break;
            }
            registros_[atual] = registros_[origem];
            atual = origem;
        }
    }
}

bool operator==(const ListaDeArquivos& a, const ListaDeArquivos& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace FeskCore
