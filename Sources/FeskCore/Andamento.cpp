#include "FeskCore/Andamento.h"

#include <algorithm>
#include <utility>

namespace FeskCore {

void Andamento::definirFase(std::optional<std::string> fase) {
    std::lock_guard trava(trava_);
    fase_ = std::move(fase);
}

void Andamento::pular(std::int64_t bytes, bool arquivoInteiro) {
    std::lock_guard trava(trava_);
    prontos_ += bytes;
    if (arquivoInteiro) arquivosProntos_ += 1;
}

void Andamento::comecarArquivo(const std::string& id, const std::string& nome,
                               std::int64_t tamanho) {
    std::lock_guard trava(trava_);
    ativos_.insert_or_assign(id, Arquivo{id, nome, tamanho, 0, false});
    ordem_.push_back(id);
}

void Andamento::terminarArquivo(const std::string& id, bool conferido) {
    std::lock_guard trava(trava_);
    if (const auto ativo = ativos_.find(id); ativo != ativos_.end()) {
        if (conferido) {
            const Arquivo& removido = ativo->second;
            ultimo_ = Arquivo{removido.id, removido.nome, removido.tamanho, removido.tamanho, true};
        }
        ativos_.erase(ativo);
    }
    std::erase(ordem_, id);
    if (conferido) arquivosProntos_ += 1;
}

void Andamento::transferindo(const std::string& chave, const std::string& arquivo,
                             std::int64_t enviados, std::int64_t delta) {
    std::lock_guard trava(trava_);
    emCurso_.insert_or_assign(chave, enviados);
    rede_ += std::max<std::int64_t>(delta, 0);
    if (const auto ativo = ativos_.find(arquivo); ativo != ativos_.end()) {
        ativo->second.feito += delta;
    }
}

void Andamento::concluir(const std::string& chave, std::int64_t bytes) {
    std::lock_guard trava(trava_);
    emCurso_.erase(chave);
    prontos_ += bytes;
}

void Andamento::largar(const std::string& chave, const std::string& arquivo) {
    std::lock_guard trava(trava_);
    const auto emVoo = emCurso_.find(chave);
    if (emVoo == emCurso_.end()) return;
    const std::int64_t largados = emVoo->second;
    emCurso_.erase(emVoo);
    if (const auto ativo = ativos_.find(arquivo); ativo != ativos_.end()) {
        ativo->second.feito -= largados;
    }
}

void Andamento::desfazer(std::int64_t bytes, const std::string& arquivo) {
    std::lock_guard trava(trava_);
    prontos_ -= bytes;
    if (const auto ativo = ativos_.find(arquivo); ativo != ativos_.end()) {
        ativo->second.feito -= bytes;
    }
}

Andamento::ArquivoAberto Andamento::abrirArquivo(const std::string& id, const std::string& nome,
                                                 std::int64_t tamanho) {
    comecarArquivo(id, nome, tamanho);
    return ArquivoAberto(*this, id);
}

Andamento::TentativaAberta Andamento::abrirTentativa(const std::string& chave,
                                                     const std::string& arquivo) {
    return TentativaAberta(*this, chave, arquivo);
}

Andamento::ArquivoAberto::ArquivoAberto(Andamento& andamento, std::string id)
    : andamento_(andamento), id_(std::move(id)) {}

Andamento::ArquivoAberto::~ArquivoAberto() {
    if (!terminado_) andamento_.terminarArquivo(id_, false);
}

void Andamento::ArquivoAberto::terminar(bool conferido) {
    terminado_ = true;
    andamento_.terminarArquivo(id_, conferido);
}

Andamento::TentativaAberta::TentativaAberta(Andamento& andamento, std::string chave,
                                            std::string arquivo)
    : andamento_(andamento), chave_(std::move(chave)), arquivo_(std::move(arquivo)) {}

Andamento::TentativaAberta::~TentativaAberta() {
    if (!concluida_) andamento_.largar(chave_, arquivo_);
}

void Andamento::TentativaAberta::transferindo(std::int64_t enviados, std::int64_t delta) {
    andamento_.transferindo(chave_, arquivo_, enviados, delta);
}

void Andamento::TentativaAberta::concluir(std::int64_t bytes) {
    concluida_ = true;
    andamento_.concluir(chave_, bytes);
}

Andamento::Foto Andamento::foto() const {
    std::lock_guard trava(trava_);
    Foto foto;
    foto.feito = prontos_;
    for (const auto& [chave, enviados] : emCurso_)
        foto.feito += enviados;
    foto.rede = rede_;
    foto.arquivosProntos = arquivosProntos_;
    foto.arquivos.reserve(ordem_.size() + 1);
    for (const std::string& id : ordem_) {
        if (const auto ativo = ativos_.find(id); ativo != ativos_.end()) {
            foto.arquivos.push_back(ativo->second);
        }
    }
    if (ultimo_) foto.arquivos.push_back(*ultimo_);
    foto.fase = fase_;
    return foto;
}

}  // namespace FeskCore

std::size_t std::hash<FeskCore::Andamento::Arquivo>::operator()(
    const FeskCore::Andamento::Arquivo& arquivo) const noexcept {
    std::size_t semente = 0;
    const auto misturar = [&semente](std::size_t valor) {
        semente ^= valor + 0x9e3779b97f4a7c15ULL + (semente << 6) + (semente >> 2);
    };
    misturar(std::hash<std::string>{}(arquivo.id));
    misturar(std::hash<std::string>{}(arquivo.nome));
    misturar(std::hash<std::int64_t>{}(arquivo.tamanho));
    misturar(std::hash<std::int64_t>{}(arquivo.feito));
    misturar(std::hash<bool>{}(arquivo.conferido));
    return semente;
}
