#include "FeskNotch/Modelo/PlanoDeExclusao.h"

#include <algorithm>
#include <utility>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/NomeDeArquivo.h"
#include "FeskCore/Varredura.h"

namespace FeskNotch {

PlanoDeExclusao::Lista::Lista(std::vector<std::string> caminhos, bool naRaiz)
    : caminhos_(std::move(caminhos)), naRaiz_(naRaiz) {}

PlanoDeExclusao::Lista PlanoDeExclusao::Lista::de(const ItemFila& item) {
    const FeskCore::Filtro filtro{};
    auto arquivos = item.pasta ? FeskCore::Varredura::pasta(*item.pasta, filtro)
                               : FeskCore::Varredura::soltos(item.soltos, filtro);
    const std::string prefixo = item.prefixo();
    std::vector<std::string> caminhos;
    caminhos.reserve(arquivos.size());
    for (std::size_t i = 0; i < arquivos.size(); ++i)
        caminhos.push_back(prefixo + arquivos.caminho(i));
    arquivos = {};
    return Lista(std::move(caminhos), item.soltosNaRaiz);
}

bool PlanoDeExclusao::Lista::contem(std::string_view caminho) const {
    if (caminhos_.contem(caminho)) return true;
    if (!naRaiz_) return false;
    // "base k.ext", k from 2 in plain digits, comes from "base.ext".
    for (auto espaco = caminho.find(' '); espaco != std::string_view::npos;
         espaco = caminho.find(' ', espaco + 1)) {
        auto fim = espaco + 1;
        while (fim < caminho.size() && caminho[fim] >= '0' && caminho[fim] <= '9')
            ++fim;
        const auto k = caminho.substr(espaco + 1, fim - espaco - 1);
        if (k.empty() || k.front() == '0' || k == "1") continue;
        const auto base = caminho.substr(0, espaco);
        const std::string original = std::string(base) + std::string(caminho.substr(fim));
        if (FeskCore::NomeDeArquivo::semExtensao(original) != base) continue;
        if (caminhos_.contem(original)) return true;
    }
    return false;
}

PlanoDeExclusao PlanoDeExclusao::fazer(const DiarioDeEnviados::Registro& registro,
                                       const Lista* lista, const CaminhosOrdenados& prontos,
                                       bool backupNovo) {
    PlanoDeExclusao plano;
    const auto& enviados = *registro.enviados;
    for (std::size_t n = 0; n < enviados.size(); ++n) {
        const auto caminho = enviados[n];
        if (!lista || !FeskCore::DriveAPI::aceitaCaminho(caminho) || !lista->contem(caminho)) {
            ++plano.ignorados;
            if (lista && prontos.contem(caminho)) ++plano.foraDaLista;
            continue;
        }
        // Sent over a copy the backup held before: the item's version stays in its place.
        if (registro.anteriores->contem(caminho) || registro.achados->contem(caminho)) {
            if (prontos.contem(caminho)) ++plano.anteriores;
            continue;
        }
        plano.caminhos.emplace_back(caminho);
    }
    if (backupNovo) {
        plano.tudo = true;
        for (std::size_t n = 0; n < prontos.size() && plano.tudo; ++n)
            plano.tudo =
                std::binary_search(plano.caminhos.begin(), plano.caminhos.end(), prontos[n]);
    }
    if (plano.tudo) {
        plano.caminhos.clear();
        plano.anteriores = 0;
        plano.foraDaLista = 0;
        return plano;
    }
    if (!lista) return plano;
    for (std::size_t n = 0; n < prontos.size(); ++n) {
        const auto caminho = prontos[n];
        if (lista->contem(caminho) && !enviados.contem(caminho) &&
            !registro.anteriores->contem(caminho))
            ++plano.semRegistro;
    }
    return plano;
}

CaminhosOrdenados PlanoDeExclusao::prontosDe(const FeskCore::Inventario& inventario) {
    std::vector<std::string> prontos;
    for (std::size_t i = 0; i < inventario.size(); ++i) {
        if (inventario.pronto(i))
            prontos.push_back(FeskCore::Unicode::nfc(std::string(inventario.path(i))));
    }
    return CaminhosOrdenados(std::move(prontos));
}

}  // namespace FeskNotch
