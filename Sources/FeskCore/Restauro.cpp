#include "FeskCore/Restauro.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <span>
#include <string_view>
#include <variant>

#include "FeskCore/ArquivoTemporario.h"
#include "FeskCore/Base/EmParalelo.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/MD5.h"

namespace FeskCore {
namespace {

// The names below the destination that a stored path leads to: empty, "." and ".." pieces are
// dropped, so no path climbs out. A path with a NUL byte gives none: no file name can hold it,
// and the system would read the name only up to it.
std::vector<std::string> nomesDoCaminho(std::string_view caminho) {
    std::vector<std::string> nomes;
    if (caminho.find('\0') != std::string_view::npos) return nomes;
    std::size_t inicio = 0;
    while (inicio <= caminho.size()) {
        const std::size_t fim = std::min(caminho.find('/', inicio), caminho.size());
        const std::string_view peca = caminho.substr(inicio, fim - inicio);
        if (!peca.empty() && peca != "." && peca != "..") nomes.emplace_back(peca);
        inicio = fim + 1;
    }
    return nomes;
}

// Thrown by a download the disk refused, so that the others stop.
struct DiscoRecusou {
    Restauro::Motivo motivo;
};

Restauro::Motivo motivoDoStatus(long status) {
    return status == 404 || status == 410 ? Restauro::Motivo::naoEncontrado
                                          : Restauro::Motivo::outro;
}

}  // namespace

Restauro::Restauro(DriveAPI api)
    : api(std::move(api)), sessao(Sessao::Configuracao{.conexoesPorHost = conexoesPorHost}) {}

DriveAPI::ParaBaixar Restauro::preparar(const std::string& backup,
                                        const std::optional<std::string>& prefixo) {
    DriveAPI::ParaBaixar lista = api.arquivosParaBaixar(backup, prefixo);
    std::lock_guard trava(trava_);
    listagem_ = Listagem{backup, prefixo};
    renovados_.clear();
    return lista;
}

std::string Restauro::endereco(const DriveAPI::ArquivoGuardado& arquivo) const {
    std::lock_guard trava(trava_);
    const auto renovado = renovados_.find(arquivo.id);
    return renovado == renovados_.end() ? arquivo.url : renovado->second;
}

std::optional<std::string> Restauro::renovar(const std::string& id, const std::string& recusado) {
    std::optional<Listagem> listagem;
    {
        std::lock_guard trava(trava_);
        const auto renovado = renovados_.find(id);
        if (renovado != renovados_.end() && renovado->second != recusado) return renovado->second;
        listagem = listagem_;
    }
    if (!listagem) return std::nullopt;
    // Every address of the listing is taken: those handed out with the refused one are as old.
    const auto novos = api.arquivosParaBaixar(listagem->backup, listagem->prefixo).arquivos;
    std::lock_guard trava(trava_);
    for (const auto& novo : novos)
        renovados_.insert_or_assign(novo.id, novo.url);
    const auto renovado = renovados_.find(id);
    if (renovado == renovados_.end()) return std::nullopt;
    return renovado->second;
}

Restauro::Resultado Restauro::baixar(const std::vector<DriveAPI::ArquivoGuardado>& arquivos,
                                     const std::filesystem::path& pasta, Andamento& andamento) {
    const PastaDeRestauro destino(pasta);
    // Each file's outcome, once it has one, written by its own download alone: read after every
    // download ended, also when the disk stopped them.
    std::vector<std::optional<std::optional<Motivo>>> desfechos(arquivos.size());
    std::optional<Motivo> parada;
    try {
        emParalelo(arquivos, arquivosJuntos, [&](const DriveAPI::ArquivoGuardado& arquivo) {
            // The element handed in is the list's own: its place there is its index.
            const auto i = static_cast<std::size_t>(&arquivo - arquivos.data());
            const auto motivo = baixarUm(arquivo, destino, andamento);
            desfechos[i] = motivo;
            if (motivo == Motivo::discoCheio || motivo == Motivo::discoSoDeLeitura) {
                throw DiscoRecusou{*motivo};
            }
            return std::monostate{};
        });
    } catch (const DiscoRecusou& recusa) {
        parada = recusa.motivo;
    }
    Resultado resultado{
        .pasta = pasta, .arquivos = static_cast<std::int64_t>(arquivos.size()), .parada = parada};
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        // Without an outcome the file was stopped or never started: the disk's refusal is why.
        const std::optional<Motivo> motivo = desfechos[i] ? *desfechos[i] : parada;
        if (!motivo) continue;
        resultado.falhas.push_back(arquivos[i].path);
        resultado.motivos.push_back(*motivo);
    }
    return resultado;
}

std::optional<Restauro::Motivo> Restauro::baixarUm(const DriveAPI::ArquivoGuardado& arquivo,
                                                   const PastaDeRestauro& pasta,
                                                   Andamento& andamento) {
    const std::vector<std::string> nomes = nomesDoCaminho(arquivo.path);
    if (nomes.empty()) return Motivo::outro;
    const std::string& nome = nomes.back();
    auto aberto = andamento.abrirArquivo(arquivo.id, nome, arquivo.size);
    std::optional<Descritor> destino;
    try {
        destino = pasta.subpasta(std::span(nomes).first(nomes.size() - 1));
    } catch (const std::filesystem::filesystem_error& erro) {
        if (const auto recusa = recusaDoDisco(erro.code())) return recusa;
        throw;
    }
    std::string url = endereco(arquivo);
    Motivo motivo = Motivo::outro;
    for (int k = 0; destino && k < tentativas; ++k) {
        Tarefa::verificar();
        const auto lida = Url::ler(url);
        if (!lida) {
            motivo = Motivo::outro;
            break;
        }
        const auto falha = tentar(arquivo, *lida, destino->fd(), nome, andamento);
        if (!falha) {
            aberto.terminar(true);
            return std::nullopt;
        }
        motivo = falha->motivo;
        if (falha->classe == Tratamento::Classe::desistirDoArquivo) break;
        Tarefa::dormir(2.0 * (1 << k));
        if (falha->classe == Tratamento::Classe::renovarEndereco && k + 1 < tentativas) {
            if (auto novo = renovar(arquivo.id, url)) url = std::move(*novo);
        }
    }
    aberto.terminar(false);
    return motivo;
}

std::optional<Restauro::FalhaDaTentativa> Restauro::tentar(const DriveAPI::ArquivoGuardado& arquivo,
                                                           const Url& endereco, int pasta,
                                                           const std::string& nome,
                                                           Andamento& andamento) {
    auto tentativa = andamento.abrirTentativa(arquivo.id + "#d", arquivo.id);
    Tratamento::Tipo tipo;
    Motivo motivo = Motivo::outro;
    std::exception_ptr erro;
    try {
        ArquivoTemporario temporario(pasta, nome);
        const Sessao::Resposta resposta =
            sessao.enviar({.url = endereco,
                           .metodo = "GET",
                           .cabecalhos = {},
                           .corpo = {},
                           .tempoLimite = tempoLimite},
                          temporario, [&tentativa](std::int64_t total, std::int64_t delta) {
                              tentativa.transferindo(total, delta);
                          });
        const auto classe = Tratamento::classificar(resposta.status, Tratamento::Tipo::endereco);
        if (resposta.status < 200 || resposta.status > 299) {
            return FalhaDaTentativa{classe, motivoDoStatus(resposta.status)};
        }
        if (!confere(temporario.caminho(), arquivo)) {
            return FalhaDaTentativa{classe, Motivo::naoBateu};
        }
        if (arquivo.lastModified) temporario.datar(*arquivo.lastModified);
        if (!temporario.colocar()) {
            return FalhaDaTentativa{Tratamento::classificar(0, Tratamento::Tipo::lugarOcupado),
                                    Motivo::outro};
        }
        tentativa.concluir(arquivo.size);
        return std::nullopt;
    } catch (const Cancelado&) {
        tipo = Tratamento::Tipo::cancelado;
        erro = std::current_exception();
    } catch (const FalhaDeTransporte&) {
        tipo = Tratamento::Tipo::endereco;
        motivo = Motivo::rede;
        erro = std::current_exception();
    } catch (const std::system_error& falha) {
        const auto recusa = recusaDoDisco(falha.code());
        tipo = recusa ? Tratamento::Tipo::discoRecusou : Tratamento::Tipo::local;
        motivo = recusa.value_or(Motivo::outro);
        erro = std::current_exception();
    } catch (const std::exception&) {
        tipo = Tratamento::Tipo::local;
        erro = std::current_exception();
    }
    const Tratamento::Classe classe = Tratamento::classificar(0, tipo);
    // A failure a cancellation caused is that cancellation.
    Tarefa::verificar();
    if (classe == Tratamento::Classe::encerrar) std::rethrow_exception(erro);
    return FalhaDaTentativa{classe, motivo};
}

bool Restauro::confere(const std::filesystem::path& url, const DriveAPI::ArquivoGuardado& arquivo) {
    std::error_code erro;
    const auto lido = std::filesystem::file_size(url, erro);
    const std::int64_t tamanho = erro ? -1 : static_cast<std::int64_t>(lido);
    if (tamanho != arquivo.size) return false;
    // What cannot be checked (no checksum, a multi-part one without its part size) passes.
    return MD5::confere(url, arquivo.checksum.value_or(""), arquivo.partSize).value_or(true);
}

bool Restauro::discoCheio(const std::error_code& erro) {
    return erro == std::errc::no_space_on_device ||
           erro == std::error_condition(EDQUOT, std::generic_category());
}

std::optional<Restauro::Motivo> Restauro::recusaDoDisco(const std::error_code& erro) {
    if (discoCheio(erro)) return Motivo::discoCheio;
    if (erro == std::errc::read_only_file_system) return Motivo::discoSoDeLeitura;
    return std::nullopt;
}

}  // namespace FeskCore
