// The upload of one queue item: the scan of its source, its backup folder, what the service holds
// already, names for loose files in a backup's root, the room on the account, the verified upload,
// its outcome and its errors; the retry after a silent service, the identity of a folder and the
// ejection of a card.
#include <fcntl.h>
#include <sys/stat.h>

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Base/Unicode.h"
#include "FeskCore/Conferencia.h"
#include "FeskCore/EnvioConferido.h"
#include "FeskCore/Formato.h"
#include "FeskCore/GuardadosDaLista.h"
#include "FeskCore/Inventario.h"
#include "FeskCore/NomeDeArquivo.h"
#include "FeskCore/Varredura.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"
#include "FeskNotch/Modelo/CaminhosOrdenados.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

using FeskCore::DriveAPI;
using FeskCore::ErroDrive;
using FeskCore::Inventario;
using Arquivos = FeskCore::ListaDeArquivos;
using Estado = ItemFila::Estado;

// Waits after a silent service, by the number of silent ends in a row (the last one repeats).
constexpr int esperasSemServidor[] = {15, 30, 60, 120};
constexpr std::size_t caminhosNoRegistro = 10;
// Stored and local modification times closer than this (ms) are the same file's.
constexpr double folgaDoHorario = 2000;

// Runs `pedido` under a token of its own, which the current task's cancellation stops only a
// moment later: a request whose effect stays on the service gets the time to be answered.
template <class Pedido>
auto comFolga(Pedido pedido) {
    constexpr auto folga = std::chrono::seconds(2);
    std::stop_source corte;
    const auto tarefa = FeskCore::Tarefa::atual();
    std::jthread guarda([&corte, tarefa, folga](std::stop_token fim) {
        std::mutex trava;
        std::condition_variable_any acordar;
        // Made before the lock is taken: it runs at once when the task is cancelled already.
        const std::stop_callback aoCancelar(tarefa, [&] {
            std::lock_guard guarda(trava);
            acordar.notify_all();
        });
        std::unique_lock espera(trava);
        if (!acordar.wait(espera, fim, [&] { return tarefa.stop_requested(); })) return;
        if (!acordar.wait_for(espera, fim, folga, [] { return false; }) && !fim.stop_requested())
            corte.request_stop();
    });
    const FeskCore::Tarefa::Escopo escopo(corte.get_token());
    return pedido();
}

// The scan of an item's source: its folder, or its loose files with nothing unreadable or skipped.
FeskCore::Varredura::Exame examinar(const std::optional<std::filesystem::path>& pasta,
                                    const std::vector<std::filesystem::path>& soltos) {
    const FeskCore::Filtro filtro{};
    if (pasta) return FeskCore::Varredura::examinar(*pasta, filtro);
    return {.arquivos = FeskCore::Varredura::soltos(soltos, filtro)};
}

// Whether the stored file at `i` holds something else than the loose file at `j`: another size,
// or both times known and further apart than the slack.
bool outroArquivo(const Inventario& inventario, std::size_t i, const Arquivos& lista,
                  std::size_t j) {
    if (inventario.tamanho(i) != lista.tamanho(j)) return true;
    const auto guardado = inventario.lastModified(i);
    const auto local = lista.modificado(j);
    return guardado && local && std::abs(*guardado - *local * 1000) > folgaDoHorario;
}

// Loose files going into a backup's root keep their names unless another stored file or an
// earlier file of this item has it: then "base 2.ext", "base 3.ext", ...
Arquivos nomesNaRaiz(const Arquivos& lista, const Inventario& inventario) {
    // The names only clash with what the root holds, not with the rest of the backup.
    std::map<std::string_view, std::size_t> guardados;
    for (std::size_t i = 0; i < inventario.size(); ++i) {
        if (inventario.path(i).find('/') == std::string_view::npos)
            guardados.emplace(inventario.path(i), i);
    }
    std::set<std::string> dados;
    Arquivos renomeada;
    for (std::size_t j = 0; j < lista.size(); ++j) {
        auto arquivo = lista[j];
        const std::string base(FeskCore::NomeDeArquivo::semExtensao(arquivo.caminho));
        // The extension as written: only the comparison of extensions folds case.
        const std::string extensao = base.size() < arquivo.caminho.size()
                                         ? "." + arquivo.caminho.substr(base.size() + 1)
                                         : "";
        std::string candidato = arquivo.caminho;
        for (int k = 2;; ++k) {
            const auto guardado = guardados.find(candidato);
            const bool ocupado =
                guardado != guardados.end() && outroArquivo(inventario, guardado->second, lista, j);
            if (!ocupado && !dados.contains(candidato)) break;
            candidato = base + " " + std::to_string(k) + extensao;
        }
        dados.insert(candidato);
        arquivo.caminho = std::move(candidato);
        renomeada.juntar(arquivo);
    }
    return renomeada;
}

// Whether every complete file the backup holds is one of the list that the item sent, by its
// record.
bool soDoItem(const FeskCore::GuardadosDaLista& guardados, const Arquivos& lista,
              const FeskNotch::CaminhosOrdenados& enviados) {
    if (guardados.prontoForaDaLista()) return false;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (guardados.prontoComEsteCaminho(i) && !enviados.contem(lista.caminho(i))) return false;
    }
    return true;
}

// The files of the list that the backup holds complete. Counted first: a folder dropped again
// may have them all, and a growing list would hold two copies of itself at its last step.
std::vector<std::string> guardadosDaLista(const Arquivos& lista,
                                          const FeskCore::GuardadosDaLista& guardados) {
    std::size_t quantos = 0;
    for (std::size_t i = 0; i < lista.size(); ++i)
        quantos += guardados.prontoComEsteCaminho(i) ? 1 : 0;
    std::vector<std::string> caminhos;
    caminhos.reserve(quantos);
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (guardados.prontoComEsteCaminho(i)) caminhos.push_back(lista.caminho(i));
    }
    return caminhos;
}

// The scan made ready for the upload on the scan's job: a large folder's list is prefixed and
// checked there, never on the main thread.
struct Varrido {
    // Its list is the upload's: each path under the item's prefix.
    std::shared_ptr<const FeskCore::Varredura::Exame> exame;
    // What of it the service can take, and the paths it would not.
    std::int64_t arquivos = 0;
    std::int64_t bytes = 0;
    std::vector<std::string> recusados;
};

Varrido varrer(const std::optional<std::filesystem::path>& pasta,
               const std::vector<std::filesystem::path>& soltos, const std::string& prefixo) {
    auto exame = examinar(pasta, soltos);
    exame.arquivos.prefixar(prefixo);
    // The engine leaves out the same files; what is counted is what can go.
    auto [fora, recusados] = FeskCore::EnvioConferido::recusados(exame.arquivos, prefixo);
    std::int64_t bytes = exame.arquivos.bytes();
    for (const std::size_t i : fora)
        bytes -= exame.arquivos.tamanho(i);
    const auto arquivos = static_cast<std::int64_t>(exame.arquivos.size() - fora.size());
    return {
        .exame = std::make_shared<const FeskCore::Varredura::Exame>(std::move(exame)),
        .arquivos = arquivos,
        .bytes = bytes,
        .recusados = std::move(recusados),
    };
}

// The bytes of the files of `lista` that the service can take and does not hold complete.
std::int64_t bytesFaltando(const Arquivos& lista, const FeskCore::GuardadosDaLista& guardados,
                           const std::string& prefixo) {
    const auto fora = FeskCore::EnvioConferido::recusados(lista, prefixo).posicoes;
    std::int64_t bytes = FeskCore::Conferencia::bytesFaltando(lista, guardados);
    for (const std::size_t i : fora) {
        if (!guardados.inteiro(i)) bytes -= lista.tamanho(i);
    }
    return bytes;
}

// What the service's inventory of the item's folder tells, worked out on the inventory's job:
// whether it holds complete files that a folder made for the item should not, the list as it
// goes up (loose files into a backup's root may take new names) and the bytes still missing.
struct InventarioDaPasta {
    bool deOutros = false;
    std::shared_ptr<const Arquivos> lista;
    std::int64_t faltam = 0;
};

// A file's name as our texts show it: bytes that are not UTF-8 and control characters written as
// "\xNN", the same in the row, a notification and the log.
std::string imprimivel(const std::string& nome) {
    return FeskCore::Unicode::paraOTerminal(nome);
}

// The first paths, printable, joined with ", ".
std::string primeiros(const std::vector<std::string>& caminhos) {
    std::string lista;
    for (std::size_t i = 0; i < caminhos.size() && i < caminhosNoRegistro; ++i) {
        if (i > 0) lista += ", ";
        lista += imprimivel(caminhos[i]);
    }
    return lista;
}

// A long path keeps its end, where the file's name is: "…" and the last components that fit in
// a row's reason line, at least the last one.
std::string resumido(const std::string& caminho) {
    constexpr std::size_t maximo = 60;
    if (caminho.size() <= maximo) return caminho;
    auto inicio = caminho.rfind('/');
    if (inicio == std::string::npos || inicio == 0) return caminho;
    for (auto anterior = caminho.rfind('/', inicio - 1);
         anterior != std::string::npos && caminho.size() - anterior <= maximo;
         anterior = anterior == 0 ? std::string::npos : caminho.rfind('/', anterior - 1))
        inicio = anterior;
    return "\u2026" + caminho.substr(inicio);
}

// The first of `quantos` names, kept apart from the words around it, and how many more there are.
std::string primeiroEMais(const std::string& primeiro, std::size_t quantos) {
    std::string texto = FeskCore::Unicode::isolado(primeiro);
    if (quantos >= 2) texto += " e mais " + std::to_string(quantos - 1);
    return texto;
}

// A folder names its backup after itself: a name that is not UTF-8 could reach the service, and
// the saved queue, only as another name.
bool nomeDaPastaRecusado(const ItemFila& item) {
    return item.pasta && !item.cartao &&
           !FeskCore::Unicode::eUtf8(CaminhoLocal::padronizado(*item.pasta).filename().string());
}

// What an error that is neither a cancellation nor a known status says: the service's words, else
// the error code's message, else the exception's own text.
std::string descricao(const std::exception_ptr& erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const ErroDrive& e) {
        return e.mensagem;
    } catch (const std::system_error& e) {
        return e.code().message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

}  // namespace

// One run of the upload: the steps of the preparation, each blocking one a job under the task's
// token, the others on the main thread, where the item is found again by id after every job.
// Every path ends exactly once in terminouEnvio().
class Modelo::Envio : public std::enable_shared_from_this<Envio> {
public:
    Envio(Modelo& modelo, const ItemFila& item, DriveAPI api)
        : modelo_(modelo), item_(item), api_(std::move(api)), token_(modelo.tokenDaTarefa()) {}

    void comecar() {
        if (nomeDaPastaRecusado(item_)) {
            recusados({CaminhoLocal::padronizado(*item_.pasta).filename().string()});
            return terminar();
        }
        prefixo_ = item_.prefixo();
        rodar([pasta = item_.pasta, soltos = item_.soltos,
               prefixo = prefixo_] { return varrer(pasta, soltos, prefixo); },
              &Envio::varrido);
    }

private:
    // Runs `corpo` as a job of the upload's task; back on the main thread, an upload asked to stop
    // or an error ends here, and a value goes on to `seguir`.
    template <class Corpo, class Seguir>
    void rodar(Corpo corpo, Seguir seguir) {
        modelo_.trabalhos_.iniciar(token_, std::move(corpo),
                                   [envio = shared_from_this(), seguir](auto saida) {
                                       if (envio->parou(saida)) return;
                                       std::invoke(seguir, *envio, std::move(*saida.valor));
                                   });
    }

    template <class R>
    bool parou(const Saida<R>& saida) {
        // Whatever a stopped upload's job gave, the state is the stopper's to set.
        if (token_.stop_requested()) {
            interrompido();
        } else if (saida.erro) {
            falhou(saida.erro);
        } else {
            return false;
        }
        return true;
    }

    const QUuid& id() const { return item_.id; }

    void varrido(Varrido varrido) {
        exame_ = std::move(varrido.exame);
        // One list from the scan to the verification: the scan's own.
        lista_ = std::shared_ptr<const Arquivos>(exame_, &exame_->arquivos);
        const bool achou = modelo_.alterarItem(id(), [&](ItemFila& item) {
            item.total = varrido.bytes;
            item.arquivosTotal = varrido.arquivos;
            item.pulados = exame_->pulados;
        });
        if (!achou) return terminar();
        if (lista_->empty()) {
            falhar(exame_->ilegiveis.empty() ? "pasta vazia"
                                             : "o computador não deixou ler a pasta");
            return terminar();
        }
        // No folder is made on the service for files none of which it would take.
        if (varrido.arquivos == 0) {
            recusados(varrido.recusados);
            return terminar();
        }
        if (item_.dentroDe) return pastaPronta(item_.dentroDe->id);

        std::tie(chaveDaOrigem_, chaveDaIdentidade_) = modelo_.chavesDe(item_);
        anterior_ = item_.backup;
        if (!anterior_ && chaveDaOrigem_) anterior_ = Ajustes::backupDe(*chaveDaOrigem_);
        if (!anterior_ && chaveDaIdentidade_) anterior_ = Ajustes::backupDe(*chaveDaIdentidade_);
        // Not stopped with the upload: the service makes the folder all the same, and an answer
        // that comes after a pause is kept, so that continuing asks for this folder again
        // instead of having another made. The model's end gives it a moment to be answered, and
        // keeps the answer for the saved queue.
        modelo_.trabalhos_.iniciar(
            std::stop_token(),
            [api = api_, nome = item_.nome, anterior = anterior_, id = id(),
             respondidas = modelo_.pastasRespondidas_] {
                auto pasta = comFolga([&] { return api.pasta(nome, anterior); });
                respondidas->guardar(id, pasta.folderId, !anterior);
                return pasta;
            },
            [envio = shared_from_this()](Saida<DriveAPI::Pasta> saida) {
                if (saida.erro) {
                    envio->parou(saida);
                } else {
                    envio->pastaRespondida(std::move(*saida.valor));
                }
            });
    }

    void pastaRespondida(DriveAPI::Pasta pasta) {
        modelo_.pastasRespondidas_->tirar(id());
        if (chaveDaOrigem_) Ajustes::lembrar(*chaveDaOrigem_, pasta.folderId);
        if (chaveDaIdentidade_) Ajustes::lembrar(*chaveDaIdentidade_, pasta.folderId);
        // Whatever became of the item meanwhile. Asked for without an earlier folder, the folder
        // is new: a deletion of the cancelled item may remove it as a whole.
        const bool achou = modelo_.alterarItem(id(), [&](ItemFila& item) {
            item.backup = pasta.folderId;
            if (!anterior_) item.backupNovo = true;
        });
        if (!achou) return terminar();
        if (token_.stop_requested()) return interrompido();
        pastaPronta(std::move(pasta.folderId));
    }

    void pastaPronta(std::string pasta) {
        pasta_ = std::move(pasta);
        bool segue = false;
        modelo_.alterarItem(id(), [&](ItemFila& item) {
            if (item.estado.caso() != Estado::preparando) return;
            item.backup = pasta_;
            item.estado = Estado::enviando;
            segue = true;
        });
        if (!segue) return terminar();
        const auto n = modelo_.indice(id());
        rodar(
            [api = api_, pasta = pasta_, prefixo = prefixo_, diario = &modelo_.diario_, id = id(),
             novo = n && modelo_.itens_[*n].backupNovo, lista = lista_,
             soltosNaRaiz = item_.soltosNaRaiz] {
                InventarioDaPasta inventario{.lista = lista};
                // The inventory is learnt over the list as it is read, never held beside it;
                // but loose files into a backup's root take names that clash with none of its
                // root's, so there it is read whole first.
                std::optional<FeskCore::GuardadosDaLista> guardados;
                if (soltosNaRaiz) {
                    const auto todos = api.inventario(pasta, prefixo);
                    inventario.lista = std::make_shared<const Arquivos>(nomesNaRaiz(*lista, todos));
                    guardados.emplace(*inventario.lista, todos);
                } else {
                    guardados.emplace(
                        FeskCore::GuardadosDaLista::doServico(api, pasta, prefixo, *lista));
                }
                const auto registro = diario->registro(id);
                // A folder made for this item that holds complete files the item did not send is
                // not its alone. A record that may lack files the item sent counts them too: the
                // safe side.
                if (novo)
                    inventario.deOutros =
                        !soDoItem(*guardados, *inventario.lista, *registro.enviados);
                // Before the item's first run, what its backup held before it, which its deletion
                // never removes; at a later run, complete files its record does not list.
                diario->encontrados(id, guardadosDaLista(*inventario.lista, *guardados));
                if (soltosNaRaiz) {
                    // Its deletion matches the names it went up as, and no others.
                    std::vector<std::string> nomes;
                    nomes.reserve(inventario.lista->size());
                    for (std::size_t i = 0; i < inventario.lista->size(); ++i)
                        nomes.push_back(inventario.lista->caminho(i));
                    diario->nomes(id, std::move(nomes));
                }
                inventario.faltam = bytesFaltando(*inventario.lista, *guardados, prefixo);
                return inventario;
            },
            &Envio::inventariado);
    }

    void inventariado(InventarioDaPasta resposta) {
        const bool achou = modelo_.alterarItem(id(), [&](ItemFila& item) {
            if (resposta.deOutros) item.backupNovo = false;
        });
        if (!achou) return terminar();
        lista_ = std::move(resposta.lista);
        faltam_ = resposta.faltam;
        if (faltam_ <= 0) return enviarArquivos();
        rodar(
            [api = api_]() -> std::optional<DriveAPI::Espaco> {
                try {
                    return api.espaco();
                } catch (const FeskCore::Cancelado&) {
                    throw;
                } catch (...) {
                    // Best effort: without an answer the upload goes on.
                    return std::nullopt;
                }
            },
            &Envio::espacoRespondido);
    }

    void espacoRespondido(std::optional<DriveAPI::Espaco> espaco) {
        if (!espaco || !espaco->limite || *espaco->limite >= espaco->usado + faltam_)
            return enviarArquivos();
        const std::string motivo =
            "Não cabe no fesk.drive: faltam " +
            FeskCore::Formato::tamanho(espaco->usado + faltam_ - *espaco->limite) +
            ". Libere espaço ou aumente o plano.";
        std::string rotulo;
        const bool achou = modelo_.alterarItem(id(), [&](ItemFila& item) {
            item.estado = Estado::pausado;
            item.motivo = motivo;
            rotulo = item.rotulo();
        });
        if (achou) modelo_.avisar(rotulo + ": não cabe", motivo);
        terminar();
    }

    void enviarArquivos() {
        andamento_ = std::make_shared<FeskCore::Andamento>();
        modelo_.andamentoAtual(andamento_);
        Modelo* modelo = &modelo_;
        const QUuid id = item_.id;
        // The engine calls these on its own thread and goes on at once: each but the last only
        // posts its change to the main thread, where it is dropped once the model is gone.
        const auto noModelo = [trabalhos = &modelo_.trabalhos_](std::function<void()> mudanca) {
            trabalhos->entregarAoDono(std::move(mudanca));
        };
        // Registrations left without an end by this item's stopped runs: the engine's own thread
        // keeps them up to date while the job runs, the model holds them between runs.
        abertos_ = std::make_shared<std::map<std::string, std::string>>();
        if (auto no = modelo_.abertos_.extract(id)) *abertos_ = std::move(no.mapped());
        FeskCore::EnvioConferido::Retornos retornos{
            .caminhos = [prefixo = prefixo_](Arquivos& arquivos) { arquivos.prefixar(prefixo); },
            .reenvio =
                [noModelo, modelo, id](std::int64_t bytes) {
                    noModelo([modelo, id, bytes] {
                        modelo->alterarItem(id, [bytes](ItemFila& item) { item.total += bytes; });
                    });
                },
            .fase =
                [noModelo, modelo, id](std::optional<std::string> texto) {
                    noModelo([modelo, id, texto] {
                        modelo->alterarItem(id, [&texto](ItemFila& item) { item.motivo = texto; });
                    });
                },
            .conferencia =
                [noModelo, modelo](std::optional<double> fracao) {
                    noModelo([modelo, fracao] { modelo->conferenciaFim(fracao); });
                },
            // Noted at once, so a quit right after still saves it: the model ends only after
            // this job has.
            .confirmado =
                [modelo, id, abertos = abertos_](const std::string& caminho) {
                    abertos->erase(caminho);
                    modelo->anotarEnviado(id, caminho);
                },
            // A check cut short by a pause or a cancel: the service may hold the file complete.
            .talvez = [diario = &modelo_.diario_, id](const std::string&) { diario->duvidar(id); },
            .abandonado = [abertos = abertos_](
                              const std::string& caminho,
                              const std::string& registro) { (*abertos)[caminho] = registro; },
        };
        // Loose files are not scanned again: the list they went up with is the one verified.
        if (item_.pasta) retornos.examinar = [pasta = item_.pasta] { return examinar(pasta, {}); };
        // The job holds the list alone from here on, so that the final check can let it go
        // before it scans the source again.
        FeskCore::Varredura::Exame resto{.ilegiveis = exame_->ilegiveis,
                                         .pulados = exame_->pulados};
        // Loose files into a backup's root went up under a renamed list: the scan's own is then
        // this item's alone, as large as the folder, and freed off the main thread.
        modelo_.liberarAParte(std::move(exame_));
        rodar(
            [motor = FeskCore::EnvioConferido(
                 api_, pasta_, prefixo_, modelo_.opcoes_.releitura == true, modelo_.miniaturas_),
             lista = std::move(lista_), exame = std::move(resto), andamento = andamento_, retornos,
             diario = &modelo_.diario_, id]() mutable {
                // Known on the disk before any file goes up: a crash from here on leaves the record
                // incomplete at the next launch.
                diario->comecarEnvio(id);
                return motor.executar(std::move(lista), exame, *andamento, retornos);
            },
            &Envio::executado);
    }

    void executado(FeskCore::EnvioConferido::Fim fim) {
        const auto n = modelo_.indice(id());
        if (!n) return terminar();
        modelo_.atualizar(*n, andamento_->foto());
        modelo_.alterarItem(id(), [&](ItemFila& item) {
            item.arquivos.clear();
            item.pulados = fim.pulados;
        });
        const ItemFila item = modelo_.itens_[*n];
        // An empty final list proves nothing: the source went away or was emptied meanwhile.
        if (fim.arquivos == 0 && fim.recusados.empty()) {
            if (modelo_.origemSumiu(item)) {
                pausarSemDisco();
            } else {
                falhar("pasta vazia");
            }
            return terminar();
        }
        if (fim.problemas.empty() && fim.ilegiveis.empty() && fim.recusados.empty()) {
            modelo_.tentativasSemServidor_ = 0;
            modelo_.alterarItem(id(), [](ItemFila& i) {
                i.estado = Estado::concluido;
                i.feito = i.total;
            });
            modelo_.protegerDosOutros(item);
            if (item.cartao && modelo_.opcoes_.ejetarAoTerminar && item.pasta)
                modelo_.ejetar(*item.pasta);
            return terminar();
        }
        if (modelo_.origemSumiu(item)) {
            pausarSemDisco();
            return terminar();
        }
        const std::string titulo = item.rotulo() + ": não terminou";
        if (fim.problemas.empty() && fim.ilegiveis.empty()) {
            recusados(fim.recusados);
            return terminar();
        }
        // The row tells the other problem first; the log keeps the names left out too.
        if (!fim.recusados.empty())
            Registro::anotar("envio " + item.nome +
                             ": nomes recusados: " + primeiros(fim.recusados));
        if (fim.problemas.empty()) {
            const auto c = fim.ilegiveis.size();
            falhar(c == 1 ? "1 item que o computador não deixou ler"
                          : std::to_string(c) + " itens que o computador não deixou ler");
            Registro::anotar("envio " + item.nome + ": sem leitura: " + primeiros(fim.ilegiveis));
            std::string texto = "O computador não deixou ler " +
                                primeiroEMais(imprimivel(fim.ilegiveis.front()), c);
            texto += ". Confira as permissões ou o disco. ";
            if (item.cartao) texto += "Não formate o cartão.";
            modelo_.avisar(titulo, texto);
        } else {
            const auto p = fim.problemas.size();
            falhar(p == 1 ? "1 arquivo não conferido"
                          : std::to_string(p) + " arquivos não conferidos");
            Registro::anotar("envio " + item.nome + ": " + std::to_string(p) +
                             " sem conferência: " + primeiros(fim.problemas));
            std::string texto =
                p == 1 ? "Um arquivo não passou" : std::to_string(p) + " arquivos não passaram";
            texto += item.cartao
                         ? " na conferência. Não formate o cartão."
                         : " na conferência. Toque em continuar para mandar só o que falta.";
            modelo_.avisar(titulo, texto);
        }
        terminar();
    }

    // Files whose path the service does not take were left out: the item fails naming them, in
    // its row too, as notifications may be off.
    void recusados(const std::vector<std::string>& caminhos) {
        const auto c = caminhos.size();
        const std::string texto = "O fesk.drive não aceita o nome de " +
                                  primeiroEMais(resumido(imprimivel(caminhos.front())), c) +
                                  ". Mude o nome ou encurte o caminho.";
        std::string nome;
        std::string rotulo;
        const bool achou = modelo_.alterarItem(id(), [&](ItemFila& item) {
            item.estado =
                Estado::falha(c == 1 ? "1 nome que o fesk.drive não aceita"
                                     : std::to_string(c) + " nomes que o fesk.drive não aceita");
            item.motivo = texto;
            nome = item.nome;
            rotulo = item.rotulo();
        });
        if (!achou) return;
        Registro::anotar("envio " + nome + ": nomes recusados: " + primeiros(caminhos));
        modelo_.avisar(rotulo + ": não terminou",
                       item_.cartao ? texto + " Não formate o cartão." : texto);
    }

    // A stopped upload: the state stays as whoever stopped it set it.
    void interrompido() {
        modelo_.alterarItem(id(), [](ItemFila& item) { item.arquivos.clear(); });
        terminar();
    }

    void falhou(const std::exception_ptr& erro) {
        std::optional<ErroDrive> drive;
        try {
            std::rethrow_exception(erro);
        } catch (const FeskCore::Cancelado&) {
            return interrompido();
        } catch (const ErroDrive& e) {
            drive = e;
        } catch (...) {
        }
        const auto n = modelo_.indice(id());
        if (!n || !modelo_.itens_[*n].estado.ativo()) return terminar();
        modelo_.alterarItem(id(), [](ItemFila& item) { item.arquivos.clear(); });
        const ItemFila item = modelo_.itens_[*n];
        if (modelo_.origemSumiu(item)) {
            pausarSemDisco();
        } else if (drive && drive->status >= 401 && drive->status <= 403) {
            recusado(*drive);
        } else if (drive && (drive->status == 0 || drive->status >= 500)) {
            semServidor(item, *drive);
        } else {
            const std::string texto = descricao(erro);
            falhar(texto);
            Registro::anotar("envio " + item.nome + " falhou: " + texto);
        }
        terminar();
    }

    // The service refuses the account: every active item waits for the user.
    void recusado(const ErroDrive& erro) {
        const std::string texto =
            erro.status == 401 ? "A chave não vale mais: gere outra no painel e cole nos ajustes."
            : erro.status == 402 ? erro.mensagem
                                 : "O fesk.drive não está ativo nesta conta.";
        modelo_.alterarItens([&](Itens& itens) {
            for (auto& item : itens) {
                if (!item.estado.ativo()) continue;
                item.estado = Estado::pausado;
                item.motivo = texto;
            }
        });
        Registro::anotar("envio parado (" + std::to_string(erro.status) + "): " + texto);
        modelo_.avisar("O envio parou", texto);
    }

    // No answer: the item waits, and the dispatcher with it, for longer at each silent end in a
    // row.
    void semServidor(const ItemFila& item, const ErroDrive& erro) {
        const int vezes = ++modelo_.tentativasSemServidor_;
        const int espera = esperasSemServidor[std::min(vezes - 1, 3)];
        const std::string segundos = std::to_string(espera);
        modelo_.alterarItem(id(), [&](ItemFila& i) {
            i.estado = Estado::esperando;
            i.motivo = "Sem resposta do fesk.drive. Tentando de novo em " + segundos + " s.";
        });
        modelo_.servidorForaAte(modelo_.ambiente_.agenda.agora() + espera);
        Registro::anotar("envio " + item.nome + " sem servidor (" + std::to_string(erro.status) +
                         "), de novo em " + segundos + " s: " + erro.paraORegistro());
        // The mark belongs to the model: it goes with it.
        modelo_.novaTentativa_ = modelo_.ambiente_.agenda.depois(
            espera, [modelo = &modelo_, id = id()] { modelo->tentarDeNovo(id); });
    }

    void pausarSemDisco() {
        modelo_.alterarItem(id(), [](ItemFila& item) {
            item.estado = Estado::pausado;
            item.motivo = motivoDiscoDesconectado;
        });
    }

    void falhar(const std::string& texto) {
        modelo_.alterarItem(id(), [&](ItemFila& item) { item.estado = Estado::falha(texto); });
    }

    void terminar() {
        Q_ASSERT(!terminou_);
        terminou_ = true;
        // The list goes however the upload ended, unless its job took it. A large folder's list
        // takes a while to free, and leaves the heap full of holes.
        modelo_.liberarAParte(std::pair(std::move(lista_), std::move(exame_)));
        if (abertos_) modelo_.abertos_[id()] = std::move(*abertos_);
        modelo_.terminouEnvio();
    }

    Modelo& modelo_;
    // The item as the dispatcher started it; its source and destination do not change.
    const ItemFila item_;
    const DriveAPI api_;
    const std::stop_token token_;
    std::shared_ptr<const FeskCore::Varredura::Exame> exame_;
    std::string prefixo_;
    std::shared_ptr<const Arquivos> lista_;
    std::optional<std::string> chaveDaOrigem_;
    std::optional<std::string> chaveDaIdentidade_;
    std::optional<std::string> anterior_;
    std::string pasta_;
    std::int64_t faltam_ = 0;
    std::shared_ptr<FeskCore::Andamento> andamento_;
    std::shared_ptr<std::map<std::string, std::string>> abertos_;
    bool terminou_ = false;
};

void Modelo::enviar(const ItemFila& item, const DriveAPI& api) {
    Q_ASSERT(QThread::currentThread() == thread());
    std::make_shared<Envio>(*this, item, api)->comecar();
}

void Modelo::tentarDeNovo(const QUuid& id) {
    // A newer delay has its own mark.
    if (!servidorForaAte_ || *servidorForaAte_ > ambiente_.agenda.agora()) return;
    servidorForaAte(std::nullopt);
    alterarItem(id, [](ItemFila& item) {
        if (item.estado.caso() == Estado::esperando) item.motivo.reset();
    });
    proximo();
}

bool Modelo::origemSumiu(const ItemFila& item) const {
    if (!item.pasta) return false;
    std::error_code erro;
    if (!std::filesystem::exists(*item.pasta, erro)) return true;
    // An unmounted mount point stays behind as an empty folder.
    return item.volume &&
           ambiente_.volumes.uuid(CaminhoLocal::padronizado(*item.pasta)) != item.volume;
}

void Modelo::ejetar(const std::filesystem::path& pasta) {
    ambiente_.volumes.ejetar(pasta, [modelo = QPointer<Modelo>(this)](bool ejetou) {
        if (modelo && ejetou) modelo->cartaoEjetado_ = true;
    });
}

std::optional<std::string> Modelo::identidadeDe(const std::filesystem::path& pasta) const {
    const auto volume = ambiente_.volumes.uuid(CaminhoLocal::padronizado(pasta));
    if (!volume) return std::nullopt;
    struct statx dados {};
    if (statx(AT_FDCWD, pasta.c_str(), 0, STATX_INO | STATX_BTIME, &dados) != 0)
        return std::nullopt;
    // Inode numbers are reused: without the birth time a new folder could take an old backup.
    if (!(dados.stx_mask & STATX_INO) || !(dados.stx_mask & STATX_BTIME)) return std::nullopt;
    const auto nascimento =
        static_cast<long long>(dados.stx_btime.tv_sec) * 1000000000LL + dados.stx_btime.tv_nsec;
    return "id:" + *volume + ":" + std::to_string(dados.stx_ino) + ":" + std::to_string(nascimento);
}

}  // namespace FeskNotch
