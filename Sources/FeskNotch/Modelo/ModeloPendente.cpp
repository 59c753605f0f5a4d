// PENDENTE: placeholders of operations still being built, each moved out to its own file by the
// work that builds it. This file must be gone before the application ships.
#include "FeskNotch/Modelo/Modelo.h"

namespace FeskNotch {

// ---- upload of one item ----
void Modelo::enviar(const ItemFila&, const FeskCore::DriveAPI&) {}
void Modelo::ejetar(const std::filesystem::path&) {}
std::optional<std::string> Modelo::identidadeDe(const std::filesystem::path&) const {
    return {};
}

// ---- restore, search, updates, account ----
void Modelo::busca(std::string valor) {
    definir(busca_, valor, &Modelo::alterouBusca);
}
void Modelo::agendarBusca(bool) {}
void Modelo::atualizarIndice(const FeskCore::DriveAPI&) {}
std::string Modelo::donoDoIndice() {
    return {};
}
void Modelo::gravarIndice(const FeskCore::DriveAPI::Indice&) {}
std::optional<FeskCore::DriveAPI::Indice> Modelo::lerIndiceGuardado() {
    return {};
}
void Modelo::procurarAtualizacao(bool) {}
void Modelo::atualizar() {}
void Modelo::salvarAjustes() {}
void Modelo::sairDaConta() {}
void Modelo::sair() {}
void Modelo::baixarSelecionado() {}
void Modelo::restaurar(const FeskCore::DriveAPI::Backup&, const std::filesystem::path&) {}
std::filesystem::path Modelo::criarPasta(const std::string&, const std::filesystem::path&) {
    return {};
}
std::filesystem::path Modelo::pastaRestauroURL() const {
    return {};
}
void Modelo::escolherPastaRestauro() {}

}  // namespace FeskNotch
