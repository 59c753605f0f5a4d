/*
 * Forwards each public call to the one Servico this class owns, keeping no other state. Fault
 * calls go to its Roteiro, calls about stored files to its Acervo, and the address, the request
 * log, the byte counts and restarts to the Servico itself. Thread safety therefore depends wholly
 * on those objects.
 */
#include "Servidor.h"

#include "Servico.h"

namespace DriveLocal {

// An exception from Servico leaves this constructor, so no Servidor exists without a service and
// the methods below need no null check.
Servidor::Servidor(Configuracao configuracao)
    : servico_(std::make_unique<Servico>(std::move(configuracao))) {}

// Defaulted here and not in the header, where Servico is only declared and unique_ptr could not
// delete it.
Servidor::~Servidor() = default;

std::string Servidor::base() const {
    return servico_->base();
}
std::uint16_t Servidor::porta() const {
    return servico_->porta();
}
void Servidor::programar(Falha falha) {
    servico_->roteiro().programar(std::move(falha));
}
void Servidor::limparFalhas() {
    servico_->roteiro().limpar();
}
void Servidor::largar(const std::string& rota) {
    servico_->roteiro().largar(rota);
}
void Servidor::soltar(std::string_view rota) {
    servico_->roteiro().soltar(rota);
}
int Servidor::segurados(std::string_view rota) const {
    return servico_->roteiro().segurados(rota);
}
// Returns copies, so the caller's list stays as it was when later requests arrive or the log is
// emptied.
std::vector<Pedido> Servidor::pedidos(std::string_view rota) const {
    return servico_->pedidos(rota);
}
std::size_t Servidor::quantosPedidos() const {
    return servico_->quantosPedidos();
}
void Servidor::limparPedidos() {
    servico_->limparPedidos();
}
void Servidor::reiniciar() {
    servico_->reiniciar();
}

// The explicit std::string is needed because a string_view does not convert to one implicitly; the
// same holds for the calls below.
std::string Servidor::criarPasta(std::string_view nome) {
    return servico_->acervo().criarPasta(std::string(nome));
}

// Only the folder and path are copied here; conteudo goes on as a view, so its bytes must stay
// valid until the call returns.
std::string Servidor::guardar(std::string_view folderId, std::string_view path,
                              std::string_view conteudo, std::optional<std::int64_t> tamanhoDaParte,
                              std::optional<double> lastModified) {
    return servico_->acervo().guardar(std::string(folderId), std::string(path), conteudo,
                                      tamanhoDaParte, lastModified);
}

std::optional<Arquivo> Servidor::arquivo(std::string_view folderId, std::string_view path) const {
    return servico_->acervo().arquivo(std::string(folderId), std::string(path));
}

std::optional<std::string> Servidor::conteudo(std::string_view folderId,
                                              std::string_view path) const {
    return servico_->acervo().conteudo(std::string(folderId), std::string(path));
}

std::optional<std::string> Servidor::miniatura(std::string_view fileId) const {
    return servico_->acervo().miniatura(std::string(fileId));
}

bool Servidor::remover(std::string_view folderId, std::string_view path) {
    return servico_->acervo().remover(std::string(folderId), std::string(path));
}

std::int64_t Servidor::bytesRecebidos() const {
    return servico_->bytesRecebidos();
}
std::int64_t Servidor::bytesDeCorposEnormes() const {
    return servico_->bytesDeCorposEnormes();
}
std::string Servidor::versao() const {
    return servico_->acervo().versao();
}

}  // namespace DriveLocal
