#include "FeskCore/Base/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "FeskCore/Base/Texto.h"

namespace FeskCore {
namespace {

struct LiberarUrl {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Manipulador = std::unique_ptr<CURLU, LiberarUrl>;

Manipulador analisar(const std::string& texto) {
    Manipulador url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, texto.c_str(), 0) != CURLUE_OK) return {};
    return url;
}

std::optional<std::string> parte(CURLU* url, CURLUPart qual, unsigned flags = 0) {
    char* valor = nullptr;
    if (curl_url_get(url, qual, &valor, flags) != CURLUE_OK) return std::nullopt;
    std::string texto(valor);
    curl_free(valor);
    return texto;
}

bool naoPrecisaDeCodigo(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

std::string codificar(std::string_view componente) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string saida;
    for (const unsigned char c : componente) {
        if (naoPrecisaDeCodigo(c)) {
            saida += static_cast<char>(c);
        } else {
            saida += '%';
            saida += hex[c >> 4];
            saida += hex[c & 0xF];
        }
    }
    return saida;
}

// Four decimal numbers of 0 to 255 with the first 127: the form the parser gives every IPv4
// literal it recognises ("0x7f.1" and "127.1" included).
bool ipv4DeLoopback(std::string_view host) {
    int numeros[4] = {};
    const char* atual = host.data();
    const char* const fim = host.data() + host.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (atual == fim || *atual != '.') return false;
            ++atual;
        }
        const auto [depois, erro] = std::from_chars(atual, fim, numeros[i]);
        if (erro != std::errc() || depois == atual || numeros[i] < 0 || numeros[i] > 255)
            return false;
        atual = depois;
    }
    return atual == fim && numeros[0] == 127;
}

}  // namespace

std::optional<Url> Url::ler(std::string_view texto) {
    const auto url = analisar(std::string(texto));
    if (!url || !parte(url.get(), CURLUPART_HOST)) return std::nullopt;
    auto normal = parte(url.get(), CURLUPART_URL);
    if (!normal) return std::nullopt;
    return Url(std::move(*normal));
}

std::string Url::origem() const {
    const auto url = analisar(texto_);
    return parte(url.get(), CURLUPART_SCHEME).value_or("") + "://" +
           parte(url.get(), CURLUPART_HOST).value_or("") + ":" +
           parte(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
}

std::string Url::caminho() const {
    return parte(analisar(texto_).get(), CURLUPART_PATH).value_or("/");
}

bool Url::nestaMaquina() const {
    const std::string host = parte(analisar(texto_).get(), CURLUPART_HOST).value_or("");
    const std::string nome = Texto::minusculasAscii(host);
    return ipv4DeLoopback(host) || host == "[::1]" || nome == "localhost" || nome == "localhost.";
}

bool Url::temUsuario() const {
    const auto url = analisar(texto_);
    return parte(url.get(), CURLUPART_USER) || parte(url.get(), CURLUPART_PASSWORD);
}

bool Url::aceitaChave() const {
    if (temUsuario()) return false;
    const std::string esquema = parte(analisar(texto_).get(), CURLUPART_SCHEME).value_or("");
    return esquema == "https" || (esquema == "http" && nestaMaquina());
}

Url Url::anexando(std::string_view componentes) const {
    std::string caminho = this->caminho();
    while (!caminho.empty() && caminho.back() == '/')
        caminho.pop_back();
    std::size_t inicio = 0;
    while (inicio <= componentes.size()) {
        const std::size_t fim = std::min(componentes.find('/', inicio), componentes.size());
        if (fim > inicio) caminho += '/' + codificar(componentes.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    if (caminho.empty()) caminho = "/";
    const auto url = analisar(texto_);
    curl_url_set(url.get(), CURLUPART_PATH, caminho.c_str(), 0);
    return Url(parte(url.get(), CURLUPART_URL).value_or(texto_));
}

std::optional<Url> Url::resolvendo(std::string_view relativo) const {
    const auto url = analisar(texto_);
    const std::string texto(relativo);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, texto.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return ler(parte(url.get(), CURLUPART_URL).value_or(""));
}

}  // namespace FeskCore
