/*
 * The constructor indexes the list's positions by path in form C; each `juntar` then finds the
 * positions of one stored file and updates their state bits, plus the checksum and part size when
 * `codigos_` is set. The queries only read what was recorded, so their answers are final once the
 * whole inventory has been joined. The list is held by reference and its paths are read again at
 * each lookup, so it must outlive the object unchanged.
 */
#include "FeskCore/GuardadosDaLista.h"

#include <algorithm>
#include <functional>

#include "FeskCore/Base/Unicode.h"

namespace FeskCore {

namespace {

constexpr std::string_view statusPronto = "ready";

std::size_t hashDoCaminho(std::string_view texto) {
    return std::hash<std::string_view>{}(texto);
}

}  // namespace

GuardadosDaLista::GuardadosDaLista(const ListaDeArquivos& arquivos, bool codigos)
    : arquivos_(arquivos),
      codigos_(codigos),
      tabela_(arquivos.size()),
      estados_(arquivos.size(), 0) {
    // Stays empty without `codigos_`, which is why `checksum` and `partSize` test that flag before
    // indexing.
    if (codigos_) registros_.resize(arquivos.size());
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        const std::string chave = Unicode::nfc(arquivos.caminho(i));
        const std::size_t hash = hashDoCaminho(chave);
        const auto igual = [&](std::size_t j) {
            return Unicode::nfc(arquivos.caminho(j)) == chave;
        };
        if (const auto primeiro = tabela_.procurar(hash, igual)) {
            // The table holds only the first position of a path; later equals hang from it here.
            // Positions 2, 5 and 9 with one path leave 2 in the table and {5, 9} under key 2.
            iguais_[*primeiro].push_back(i);
        } else {
            tabela_.guardar(hash, i, igual);
        }
    }
}

GuardadosDaLista::GuardadosDaLista(const ListaDeArquivos& arquivos, const Inventario& inventario,
                                   bool codigos)
    : GuardadosDaLista(arquivos, codigos) {
    for (std::size_t i = 0; i < inventario.size(); ++i)
        juntar(inventario[i]);
}

GuardadosDaLista GuardadosDaLista::doServico(const DriveAPI& api, const std::string& pasta,
                                             const std::string& prefixo,
                                             const ListaDeArquivos& arquivos, bool codigos) {
    GuardadosDaLista guardados(arquivos, codigos);
    api.inventario(
        pasta, prefixo, [&](const DriveAPI::Guardado& guardado) { guardados.juntar(guardado); },
        [&] { guardados.recomecar(); });
    return guardados;
}

template <class Cada>
void GuardadosDaLista::paraCada(const std::string& chave, Cada&& cada) const {
    // The hash alone does not settle a match: the candidate's path is normalised again and
    // compared, which spares storing normalised copies.
    const auto primeiro = tabela_.procurar(hashDoCaminho(chave), [&](std::size_t j) {
        return Unicode::nfc(arquivos_.caminho(j)) == chave;
    });
    if (!primeiro) return;
    cada(*primeiro);
    const auto outros = iguais_.find(*primeiro);
    if (outros == iguais_.end()) return;
    for (const std::size_t i : outros->second)
        cada(i);
}

void GuardadosDaLista::recomecar() {
    // Only what the inventory taught is undone; `tabela_` and `iguais_` come from the list and
    // stay valid.
    std::fill(estados_.begin(), estados_.end(), 0);
    prontoFora_ = false;
    if (!codigos_) return;
    std::fill(registros_.begin(), registros_.end(), Codigo{});
    std::string().swap(texto_);
}

void GuardadosDaLista::juntar(const DriveAPI::Guardado& guardado) {
    const std::string chave = Unicode::nfc(guardado.path);
    const bool pronto = guardado.status == statusPronto;
    bool comEsteCaminho = false;
    paraCada(chave, [&](std::size_t i) {
        std::uint8_t& estado = estados_[i];
        // `chave` is in form C but the list's path may not be: a decomposed one still takes the
        // entry's state, yet not `prontoBit`, and with no exact match elsewhere `prontoFora_` is
        // set.
        if (pronto && arquivos_.caminho(i) == chave) {
            estado |= prontoBit;
            comEsteCaminho = true;
        }
        // The first "ready" entry of a path stays; any other gives way to the next.
        if (estado & firmeBit) return;
        const bool inteiro = pronto && guardado.size == arquivos_.tamanho(i) && guardado.checksum &&
                             !guardado.checksum->empty();
        // Overwrites the earlier entry's bits, keeping only `prontoBit`. An entry that is not
        // ready gives 1; a ready one with the exact path, the right size and a checksum gives 8 +
        // 1 + 2 + 4 = 15.
        estado = static_cast<std::uint8_t>((estado & prontoBit) | achadoBit |
                                           (pronto ? firmeBit : 0) | (inteiro ? inteiroBit : 0));
        if (codigos_) guardar(i, guardado);
    });
    if (pronto && !comEsteCaminho) prontoFora_ = true;
}

void GuardadosDaLista::guardar(std::size_t i, const DriveAPI::Guardado& guardado) {
    // A replaced entry's checksum stays behind in the text: paths listed twice are rare.
    Codigo& codigo = registros_[i];
    codigo.temChecksum = guardado.checksum.has_value();
    // An offset, not a view, because `texto_` may move as it grows.
    codigo.inicio = texto_.size();
    codigo.tamanho = static_cast<std::uint32_t>(guardado.checksum.value_or("").size());
    texto_ += guardado.checksum.value_or("");
    codigo.temPartSize = guardado.partSize.has_value();
    codigo.partSize = guardado.partSize.value_or(0);
}

std::vector<std::size_t> GuardadosDaLista::faltando() const {
    std::vector<std::size_t> posicoes;
    for (std::size_t i = 0; i < estados_.size(); ++i) {
        // A file the inventory never mentioned has state 0 and so counts as missing.
        if (!inteiro(i)) posicoes.push_back(i);
    }
    return posicoes;
}

std::optional<std::string_view> GuardadosDaLista::checksum(std::size_t i) const {
    if (!codigos_ || !achado(i) || !registros_[i].temChecksum) return std::nullopt;
    // The view points into `texto_`, so a later `juntar` or `recomecar` may invalidate it.
    return std::string_view(texto_).substr(registros_[i].inicio, registros_[i].tamanho);
}

std::optional<std::int64_t> GuardadosDaLista::partSize(std::size_t i) const {
    if (!codigos_ || !achado(i) || !registros_[i].temPartSize) return std::nullopt;
    return registros_[i].partSize;
}

}  // namespace FeskCore
