#include "FeskNotch/Modelo/PlanoDeExclusao.h"

#include <algorithm>
#include <utility>

#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Varredura.h"

namespace FeskNotch {

PlanoDeExclusao::Guardados PlanoDeExclusao::Guardados::de(const FeskCore::Inventario& inventario) {
    std::vector<std::string> prontos;
    std::vector<std::string> outros;
    for (std::size_t i = 0; i < inventario.size(); ++i) {
        auto caminho = FeskCore::Unicode::nfc(std::string(inventario.path(i)));
        (inventario.pronto(i) ? prontos : outros).push_back(std::move(caminho));
    }
    Guardados guardados{.prontos = CaminhosOrdenados(std::move(prontos))};
    // A path the service lists twice, complete and unfinished, holds a complete file.
    std::erase_if(outros,
                  [&](const std::string& caminho) { return guardados.prontos.contem(caminho); });
    guardados.incompletos = CaminhosOrdenados(std::move(outros));
    return guardados;
}

CaminhosOrdenados PlanoDeExclusao::listaDe(const ItemFila& item) {
    const FeskCore::Filtro filtro{};
    auto arquivos = item.pasta ? FeskCore::Varredura::pasta(*item.pasta, filtro)
                               : FeskCore::Varredura::soltos(item.soltos, filtro);
    const std::string prefixo = item.prefixo();
    std::vector<std::string> caminhos;
    caminhos.reserve(arquivos.size());
    for (std::size_t i = 0; i < arquivos.size(); ++i)
        caminhos.push_back(prefixo + arquivos.caminho(i));
    arquivos = {};
    return CaminhosOrdenados(std::move(caminhos));
}

PlanoDeExclusao PlanoDeExclusao::fazer(const DiarioDeEnviados::Registro& registro,
                                       const CaminhosOrdenados* lista, const Guardados& guardados,
                                       bool backupNovo) {
    PlanoDeExclusao plano;
    const auto& enviados = *registro.enviados;
    const auto& prontos = guardados.prontos;
    const auto jaTinha = [&](std::string_view caminho) {
        return registro.anteriores->contem(caminho) || registro.achados->contem(caminho);
    };
    for (std::size_t n = 0; n < enviados.size(); ++n) {
        const auto caminho = enviados[n];
        if (!lista || !FeskCore::DriveAPI::aceitaCaminho(caminho) || !lista->contem(caminho)) {
            ++plano.ignorados;
            if (lista && prontos.contem(caminho)) ++plano.foraDaLista;
            continue;
        }
        // Sent over a copy the backup held before: the item's version stays in its place.
        if (jaTinha(caminho)) {
            if (prontos.contem(caminho)) ++plano.anteriores;
            continue;
        }
        if (registro.deOutros->contem(caminho)) {
            if (prontos.contem(caminho)) ++plano.deOutros;
            continue;
        }
        plano.caminhos.emplace_back(caminho);
    }
    // The item's uploads left unfinished, over no file the backup held.
    const auto& incompletos = guardados.incompletos;
    for (std::size_t n = 0; n < incompletos.size() && lista; ++n) {
        const auto caminho = incompletos[n];
        if (!lista->contem(caminho) || !FeskCore::DriveAPI::aceitaCaminho(caminho) ||
            jaTinha(caminho) || registro.deOutros->contem(caminho) || enviados.contem(caminho))
            continue;
        plano.caminhos.emplace_back(caminho);
    }
    std::sort(plano.caminhos.begin(), plano.caminhos.end());
    if (backupNovo && !registro.comOutros) {
        plano.tudo = true;
        for (std::size_t n = 0; n < prontos.size() && plano.tudo; ++n)
            plano.tudo =
                std::binary_search(plano.caminhos.begin(), plano.caminhos.end(), prontos[n]);
    }
    // Only a record that may lack files has complete files of the item's it does not name.
    if (!lista || !registro.incompleto) return plano;
    for (std::size_t n = 0; n < prontos.size(); ++n) {
        const auto caminho = prontos[n];
        if (lista->contem(caminho) && !enviados.contem(caminho) &&
            !registro.anteriores->contem(caminho) && !registro.deOutros->contem(caminho))
            plano.semRegistro.emplace_back(caminho);
    }
    return plano;
}

}  // namespace FeskNotch
