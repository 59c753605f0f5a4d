// Deleting from the service what a cancelled item added, and reporting its uploads left without an
// end, so that none of them stays "uploading".
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FeskCore/Formato.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Modelo/PlanoDeExclusao.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

using Estado = ItemFila::Estado;

// Follows the row's label in the notification of a deletion that did not happen.
constexpr const char* textoContinua = " continua no fesk.drive. Exclua pelo painel, se quiser.";
// Ends the reason of a row whose deletion left something.
constexpr const char* excluaPeloPainel = ". Exclua pelo painel, se quiser.";
// Why a deletion did not happen: nothing records what the item sent; nothing records what its
// backup held before it; its source is gone, and what its record names cannot be checked.
constexpr const char* semRegistro = "sem registro do que foi enviado";
constexpr const char* semAnteriores = "sem registro do que o backup já tinha";
constexpr const char* semOrigem = "sem a origem, não dá para conferir o que foi enviado";
// What a deletion may have left when a server check that a pause or a cancel cut short may still
// complete a file.
constexpr const char* textoTalvezFicou =
    "o que subiu pouco antes de o envio parar pode ter ficado no fesk.drive";
// The most paths one deletion request carries: the service refuses longer lists.
constexpr std::size_t caminhosPorDescarte = 10000;

// "ficou 1 arquivo" + `um`, or "ficaram <n> arquivos" + `varios`.
std::string ficaram(std::size_t quantos, const std::string& um, const std::string& varios) {
    if (quantos == 1) return "ficou 1 arquivo" + um;
    return "ficaram " + FeskCore::Formato::numero(static_cast<std::int64_t>(quantos)) +
           " arquivos" + varios;
}

std::string juntas(const std::vector<std::string>& partes) {
    std::string texto;
    for (const auto& parte : partes) {
        if (!texto.empty()) texto += "; ";
        texto += parte;
    }
    return texto;
}

}  // namespace

// One deletion: its plan on a job, then its requests in batches, each on a job that looks at the
// other items of the backup as they are right before it. With `excluir` false only the item's
// uploads left without an end go: reported, and, when this process does not know them all,
// discarded by path. Ends in terminou(), on the main thread.
class Modelo::Exclusao : public std::enable_shared_from_this<Exclusao> {
public:
    Exclusao(Modelo& modelo, ItemFila copia, FeskCore::DriveAPI api, bool excluir,
             std::optional<std::map<std::string, std::string>> abertos, bool comOrigem)
        : modelo_(modelo),
          copia_(std::move(copia)),
          api_(std::move(api)),
          excluir_(excluir),
          abertos_(std::move(abertos)),
          comOrigem_(comOrigem) {}

    void comecar() {
        modelo_.trabalhos_.iniciar(
            std::stop_token(),
            [api = api_, diario = &modelo_.diario_, copia = copia_, excluir = excluir_,
             abertos = abertos_, comOrigem = comOrigem_] {
                return preparar(api, *diario, copia, excluir, abertos, comOrigem);
            },
            [exclusao = shared_from_this()](Saida<Preparo> saida) {
                exclusao->preparado(std::move(saida));
            });
    }

private:
    // Paths that other items of the backup list, or have confirmed or counted as held: a deletion
    // never sends them. Gathered on the deletion's jobs, one after another, for each item once.
    struct Protegidos {
        std::set<QUuid> vistos;
        CaminhosOrdenados caminhos;

        void juntar(const std::vector<ItemFila>& outros, const DiarioDeEnviados& diario) {
            for (const auto& outro : outros) {
                if (!vistos.insert(outro.id).second) continue;
                auto novos = PlanoDeExclusao::listaDe(outro).textos();
                auto registrados = diario.registro(outro.id).seus();
                novos.insert(novos.end(), std::make_move_iterator(registrados.begin()),
                             std::make_move_iterator(registrados.end()));
                caminhos.juntar(std::move(novos));
            }
        }
    };

    // What the first job found: why nothing is asked, or the plan.
    struct Preparo {
        std::optional<std::string> impedimento;
        std::optional<PlanoDeExclusao> plano;
        DiarioDeEnviados::Registro registro;
        CaminhosOrdenados prontos;
    };

    // One batch's outcome.
    struct Lote {
        bool tudo = false;
        // The paths asked, and the complete files among them the service deleted.
        std::vector<std::string> pedidos;
        std::int64_t excluidos = 0;
        // Complete files left because another item has them.
        std::size_t deOutros = 0;
        std::size_t semRegistro = 0;
        // Why the request failed, and the same with the transport's own words for the log.
        std::optional<std::string> erro;
        std::string erroNoRegistro;
    };

    static Preparo preparar(const FeskCore::DriveAPI& api, const DiarioDeEnviados& diario,
                            const ItemFila& copia, bool excluir,
                            const std::optional<std::map<std::string, std::string>>& abertos,
                            bool comOrigem) {
        if (abertos && !abertos->empty()) {
            std::vector<std::string> ids;
            for (const auto& [caminho, id] : *abertos)
                ids.push_back(id);
            api.marcarFalha(ids);
        }
        Preparo preparo{.registro = diario.registro(copia.id)};
        const auto& registro = preparo.registro;
        const auto& enviados = *registro.enviados;
        const auto impedido = [&](std::string motivo) {
            preparo.impedimento = std::move(motivo);
            return preparo;
        };
        // This process reported every upload it left; one that knows nothing of the earlier
        // ones discards what the backup holds unfinished of the item, once it knows what the
        // backup held before it.
        if (!excluir && (abertos || !registro.desdeOInicio)) return preparo;
        if (excluir && !copia.backupNovo) {
            if (!registro.desdeOInicio) {
                if (enviados.empty() && !registro.incompleto) return preparo;
                return impedido(enviados.empty() ? semRegistro : semAnteriores);
            }
            // Nothing sent and nothing left unfinished, as this process knows.
            if (enviados.empty() && !registro.incompleto && abertos && abertos->empty())
                return preparo;
        }
        const auto guardados =
            PlanoDeExclusao::Guardados::de(api.inventario(*copia.backup, copia.prefixo()));
        std::optional<CaminhosOrdenados> lista;
        const bool completo = registro.desdeOInicio && !registro.incompleto;
        if (copia.soltosNaRaiz && !registro.nomes->empty()) {
            lista = *registro.nomes;
        } else if (comOrigem) {
            lista = PlanoDeExclusao::listaDe(copia);
        } else if (completo && (copia.cartao || copia.backupNovo)) {
            // Without the card, or the folder that went away, the record is all there is.
            lista = enviados;
        }
        auto plano = PlanoDeExclusao::fazer(registro, lista ? &*lista : nullptr, guardados,
                                            copia.backupNovo);
        if (!excluir) {
            plano.tudo = false;
            std::erase_if(plano.caminhos, [&](const std::string& caminho) {
                return !guardados.incompletos.contem(caminho);
            });
            plano.anteriores = plano.deOutros = plano.foraDaLista = 0;
            plano.semRegistro.clear();
        } else if (!plano.tudo) {
            if (!registro.desdeOInicio && enviados.empty() && registro.incompleto)
                return impedido(semRegistro);
            // Without the source only a card's complete record is trusted as its list.
            if (!comOrigem && !(copia.cartao && lista)) return impedido(semOrigem);
        }
        if (excluir && lista && plano.ignorados > 0) {
            Registro::anotar("cancelar " + copia.nome + ": " + std::to_string(plano.ignorados) +
                             " caminhos do registro fora da lista do item, não excluídos");
        }
        preparo.plano = std::move(plano);
        preparo.prontos = guardados.prontos;
        return preparo;
    }

    void preparado(Saida<Preparo> saida) {
        if (saida.erro) return terminou(saida.textoDoErro(), saida.textoParaORegistro());
        preparo_ = std::move(*saida.valor);
        if (preparo_.impedimento || !preparo_.plano) return terminou(preparo_.impedimento);
        proximoLote();
    }

    // Right before each request, the other items that target the backup now.
    void proximoLote() {
        const auto& plano = *preparo_.plano;
        const bool primeiro = feitos_ == 0 && lotes_.empty();
        if (!primeiro && (tudo_ || feitos_ >= plano.caminhos.size())) return terminou();
        const auto inicio = plano.caminhos.begin() + static_cast<std::ptrdiff_t>(feitos_);
        const std::size_t quantos = std::min(caminhosPorDescarte, plano.caminhos.size() - feitos_);
        std::vector<std::string> caminhos(inicio, inicio + static_cast<std::ptrdiff_t>(quantos));
        feitos_ += quantos;
        modelo_.trabalhos_.iniciar(
            std::stop_token(),
            [api = api_, diario = &modelo_.diario_, pasta = *copia_.backup,
             outros = modelo_.outrosDoBackup(copia_.id, *copia_.backup),
             tudo = primeiro && plano.tudo,
             semRegistro = primeiro ? plano.semRegistro : std::vector<std::string>{},
             caminhos = std::move(caminhos), protegidos = protegidos_,
             prontos = &preparo_.prontos]() mutable {
                protegidos->juntar(outros, *diario);
                Lote lote;
                for (const auto& caminho : semRegistro)
                    lote.semRegistro += !protegidos->caminhos.contem(caminho);
                // A folder that another item targets, or has completed into, stays.
                if (tudo && outros.empty()) {
                    const auto excluidos = api.descartar(pasta, {}, true);
                    lote.tudo = true;
                    lote.excluidos = std::min<std::int64_t>(
                        excluidos, static_cast<std::int64_t>(prontos->size()));
                    return lote;
                }
                for (auto& caminho : caminhos) {
                    if (!protegidos->caminhos.contem(caminho)) {
                        lote.pedidos.push_back(std::move(caminho));
                    } else if (prontos->contem(caminho)) {
                        ++lote.deOutros;
                    }
                }
                if (lote.pedidos.empty()) return lote;
                try {
                    const auto excluidos = api.descartar(pasta, lote.pedidos, false);
                    const auto completos = std::count_if(
                        lote.pedidos.begin(), lote.pedidos.end(),
                        [&](const std::string& caminho) { return prontos->contem(caminho); });
                    lote.excluidos = std::min<std::int64_t>(excluidos, completos);
                } catch (const FeskCore::Cancelado&) {
                    throw;
                } catch (const std::exception& erro) {
                    lote.erro = erro.what();
                    lote.erroNoRegistro = FeskCore::ErroDrive::paraORegistro(erro);
                }
                return lote;
            },
            [exclusao = shared_from_this()](Saida<Lote> saida) {
                exclusao->loteFeito(std::move(saida));
            });
    }

    void loteFeito(Saida<Lote> saida) {
        if (saida.erro) {
            lotes_.push_back(
                {.erro = saida.textoDoErro(), .erroNoRegistro = saida.textoParaORegistro()});
        } else {
            lotes_.push_back(std::move(*saida.valor));
        }
        const auto& lote = lotes_.back();
        if (lote.tudo) tudo_ = true;
        if (lote.erro) return terminou();
        proximoLote();
    }

    // What the deletion did and left, on the main thread: log lines, the record, the row.
    // `noRegistro`: the impediment as the log tells it, when that says more.
    void terminou(std::optional<std::string> impedimento = {}, std::string noRegistro = {}) {
        std::vector<std::string> ficou;
        bool pediu = false;
        std::int64_t excluidos = 0;
        std::set<std::string> saiu;
        std::size_t deOutros = preparo_.plano ? preparo_.plano->deOutros : 0;
        std::size_t semRegistroFinal = 0;
        std::optional<std::string> erro;
        std::string erroNoRegistro;
        std::size_t restantes = 0;
        for (std::size_t n = 0; n < lotes_.size(); ++n) {
            const auto& lote = lotes_[n];
            deOutros += lote.deOutros;
            if (n == 0) semRegistroFinal = lote.semRegistro;
            if (lote.erro) {
                erro = lote.erro;
                erroNoRegistro = lote.erroNoRegistro;
                // This batch's and the later ones' paths were not deleted.
                restantes = lote.pedidos.size() + preparo_.plano->caminhos.size() - feitos_;
                break;
            }
            pediu = pediu || lote.tudo || !lote.pedidos.empty();
            excluidos += lote.excluidos;
            saiu.insert(lote.pedidos.begin(), lote.pedidos.end());
        }
        if (erro && !pediu) {
            impedimento = erro;
            noRegistro = erroNoRegistro;
        }
        const std::string& nome = copia_.nome;
        if (impedimento) {
            const std::string porque = noRegistro.empty() ? *impedimento : noRegistro;
            Registro::anotar(excluir_ ? "cancelar " + nome + ": não excluiu (" + porque + ")"
                                      : "cancelar " + nome + ": envios por terminar não " +
                                            "descartados (" + porque + ")");
        } else if (pediu && excluir_) {
            Registro::anotar("cancelado e excluído do fesk.drive: " + nome + " (" +
                             std::to_string(excluidos) + " arquivos)");
        }
        if (!excluir_) {
            modelo_.diario_.esquecer(copia_.id);
            return;
        }
        if (!impedimento && preparo_.plano && !tudo_) {
            const auto& plano = *preparo_.plano;
            if (erro) {
                const std::string porque = " (" + *erro + ")";
                ficou.push_back(ficaram(restantes, porque, porque));
                if (erroNoRegistro != *erro)
                    Registro::anotar("cancelar " + nome + ": " + erroNoRegistro);
            }
            if (plano.anteriores > 0) {
                ficou.push_back(ficaram(plano.anteriores, " que já tinha versão anterior no backup",
                                        " que já tinham versão anterior no backup"));
            }
            if (deOutros > 0) {
                ficou.push_back(ficaram(deOutros, " que outro envio do mesmo backup também tem",
                                        " que outro envio do mesmo backup também tem"));
            }
            if (semRegistroFinal > 0) {
                ficou.push_back(ficaram(semRegistroFinal, " que o registro não tem",
                                        " que o registro não tem"));
            }
            if (plano.foraDaLista > 0) {
                ficou.push_back(ficaram(plano.foraDaLista, " do registro que não está na origem",
                                        " do registro que não estão na origem"));
            }
            // A file whose check was cut short stays unless its path was deleted.
            const bool talvez =
                preparo_.registro.talvez &&
                (!abertos_ || std::any_of(abertos_->begin(), abertos_->end(), [&](const auto& par) {
                    return !saiu.contains(par.first);
                }));
            if (talvez) ficou.push_back(textoTalvezFicou);
            for (const auto& parte : ficou)
                Registro::anotar("cancelar " + nome + ": " + parte);
        }
        if (!impedimento && ficou.empty()) modelo_.diario_.esquecer(copia_.id);
        modelo_.exclusaoTerminou(copia_, impedimento, pediu, ficou);
    }

    Modelo& modelo_;
    const ItemFila copia_;
    const FeskCore::DriveAPI api_;
    const bool excluir_;
    // The item's uploads left without an end, by path; absent when this process does not know.
    const std::optional<std::map<std::string, std::string>> abertos_;
    const bool comOrigem_;
    Preparo preparo_;
    std::shared_ptr<Protegidos> protegidos_ = std::make_shared<Protegidos>();
    // Paths handed to batches so far; each batch's outcome.
    std::size_t feitos_ = 0;
    std::vector<Lote> lotes_;
    bool tudo_ = false;
};

void Modelo::excluirDoServico(const ItemFila& copia, const FeskCore::DriveAPI& api, bool excluir) {
    std::optional<std::map<std::string, std::string>> abertos;
    if (auto no = abertos_.extract(copia.id)) abertos = std::move(no.mapped());
    const bool comOrigem = copia.pasta
                               ? !origemSumiu(copia)
                               : std::any_of(copia.soltos.begin(), copia.soltos.end(),
                                             [](const std::filesystem::path& solto) {
                                                 std::error_code erro;
                                                 return std::filesystem::exists(solto, erro);
                                             });
    std::make_shared<Exclusao>(*this, copia, api, excluir, std::move(abertos), comOrigem)
        ->comecar();
}

void Modelo::exclusaoTerminou(const ItemFila& copia, const std::optional<std::string>& impedimento,
                              bool pediu, const std::vector<std::string>& ficou) {
    const std::string rotulo = copia.rotulo();
    if (!impedimento && ficou.empty()) {
        alterarItem(copia.id, [](ItemFila& item) {
            item.estado = Estado::cancelado;
            item.excluindo = false;
            item.motivo.reset();
        });
        proximo();
        mostrarAviso("Excluído");
        return;
    }
    // The row keeps an item whose deletion left something, and says what and why.
    if (!pediu) {
        manterNaFila(copia.id, "Não deu para excluir: " + impedimento.value_or(juntas(ficou)) +
                                   excluaPeloPainel);
        mostrarAviso("Não deu para excluir", true);
        avisar("Não deu para excluir", rotulo + textoContinua);
    } else {
        const std::string texto = juntas(ficou);
        manterNaFila(copia.id, "Excluído em parte: " + texto + excluaPeloPainel);
        mostrarAviso("Excluído em parte", true);
        avisar("Não deu para excluir tudo", rotulo + ": " + texto + excluaPeloPainel);
    }
}

void Modelo::manterNaFila(const QUuid& id, std::string motivo) {
    alterarItem(id, [&](ItemFila& item) {
        item.estado = Estado::pausado;
        item.excluindo = false;
        item.motivo = std::move(motivo);
    });
}

void Modelo::limparCancelado(const ItemFila& copia) {
    const bool conhecidos = abertos_.contains(copia.id);
    const bool nada = conhecidos && abertos_.at(copia.id).empty();
    auto api = copia.backup && !nada ? ambiente_.cliente() : std::nullopt;
    if (!api) {
        abertos_.erase(copia.id);
        diario_.esquecer(copia.id);
        return;
    }
    excluirDoServico(copia, *api, false);
}

std::optional<std::string> Modelo::destinoDe(const ItemFila& item) const {
    if (item.dentroDe) return item.dentroDe->id;
    if (item.backup) return item.backup;
    const auto [origem, identidade] = chavesDe(item);
    std::optional<std::string> backup;
    if (origem) backup = Ajustes::backupDe(*origem);
    if (!backup && identidade) backup = Ajustes::backupDe(*identidade);
    return backup;
}

std::pair<std::optional<std::string>, std::optional<std::string>> Modelo::chavesDe(
    const ItemFila& item) const {
    if (!item.pasta) return {};
    const std::string padrao = CaminhoLocal::padronizado(*item.pasta).string();
    if (item.cartao) return {padrao + "#" + item.nome, std::nullopt};
    return {padrao, identidadeDe(*item.pasta)};
}

std::vector<ItemFila> Modelo::outrosDoBackup(const QUuid& id, const std::string& backup) const {
    std::vector<ItemFila> outros;
    for (const auto& item : itens_) {
        if (item.id == id || item.estado.caso() == Estado::cancelado) continue;
        if (destinoDe(item) == backup) outros.push_back(item);
    }
    return outros;
}

void Modelo::protegerDosOutros(const ItemFila& terminado) {
    if (!terminado.backup) return;
    std::vector<QUuid> alvos;
    for (const auto& item : itens_) {
        const bool guardado = item.estado.ativo() || item.estado.caso() == Estado::falhou;
        if (item.id != terminado.id && guardado && destinoDe(item) == terminado.backup)
            alvos.push_back(item.id);
    }
    if (alvos.empty()) return;
    // Its record is read on the job: it is forgotten there, not when its run ends.
    protegendo_.insert(terminado.id);
    trabalhos_.iniciar(
        std::stop_token(),
        [diario = &diario_, id = terminado.id, alvos] {
            const auto caminhos = diario->registro(id).seus();
            for (const auto& alvo : alvos)
                diario->deOutros(alvo, caminhos);
            diario->esquecer(id);
            diario->gravar();
        },
        [this, id = terminado.id](Saida<std::monostate>) { protegendo_.erase(id); });
}

}  // namespace FeskNotch
