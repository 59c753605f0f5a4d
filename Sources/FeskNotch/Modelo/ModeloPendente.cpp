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

// ---- drops, questions, screens, sizes ----
void Modelo::receber(const QList<QUrl>&) {}
bool Modelo::jaNaFila(const std::filesystem::path&) const {
    return false;
}
void Modelo::pedirNome() {}
void Modelo::salvarNome() {}
void Modelo::salvarDestino() {}
void Modelo::cancelarNome() {}
void Modelo::definirPadrao(const std::optional<FeskCore::DriveAPI::Backup>&) {}
void Modelo::escolherPastaParaSoltos() {}
std::string Modelo::diaISO(std::chrono::system_clock::time_point) {
    return {};
}
void Modelo::tela(Tela valor) {
    definir(tela_, valor, &Modelo::alterouTela);
}
void Modelo::espiando(bool valor) {
    definir(espiando_, valor, &Modelo::alterouEspiando);
}
void Modelo::abrindoAgora() {}
void Modelo::telaMudou(Tela) {}
void Modelo::clicarRecolhido() {}
void Modelo::recolher() {}
void Modelo::esc() {}
void Modelo::moverSelecao(int) {}
void Modelo::alternarAjustes() {}
void Modelo::mouseNoNotch(bool) {}
void Modelo::fecharSozinhoDepois() {}
void Modelo::comecouArrastar(int) {}
void Modelo::terminouArrastar() {}
QSizeF Modelo::tamanho(const Geometria& g, std::optional<Tela>, std::optional<bool>,
                       std::optional<AbaAjustes>) const {
    return g.notch();
}
QSizeF Modelo::tamanhoDaJanela(const Geometria& g, std::optional<Tela>, std::optional<bool>) const {
    return g.notch();
}
double Modelo::raio(const Geometria&) const {
    return 8;
}

// ---- options, environment, volumes ----
void Modelo::opcoes(Ajustes::Opcoes valor) {
    definir(opcoes_, valor, &Modelo::alterouOpcoes);
}
void Modelo::aplicarOpcoes(const std::optional<Ajustes::Opcoes>&) {}
void Modelo::redeMudou(bool) {}
void Modelo::conexaoMudou(bool) {}
void Modelo::pararParaEsperar() {}
void Modelo::discoSaiu(const std::filesystem::path&) {}
bool Modelo::discoVoltou(const std::filesystem::path&) {
    return false;
}
void Modelo::cartaoEntrou(const std::filesystem::path&) {}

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
