// Restores: a new folder for each, one row per restore while it runs, and its end.
#include <sys/stat.h>

#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/Restauro.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Servicos/Registro.h"

namespace FeskNotch {

namespace {

namespace fs = std::filesystem;

constexpr double esperaDaLinhaTerminada = 6;
constexpr std::size_t maiorNome = 255;
constexpr const char* textoCancelado = "cancelado";
constexpr const char* naoRestaurou = "Não deu para restaurar";

// The first bytes of a UTF-8 text, at most `limite`, never splitting a character.
std::string cortado(const std::string& texto, std::size_t limite) {
    if (texto.size() <= limite) return texto;
    std::size_t fim = limite;
    while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80)
        --fim;
    return texto.substr(0, fim);
}

// "1 arquivo " + um, or n + " arquivos " + varios.
std::string contagem(std::size_t n, const char* um, const char* varios) {
    return n == 1 ? std::string("1 arquivo ") + um : std::to_string(n) + " arquivos " + varios;
}

// What became of the files a restore gave up, one count per reason, in a fixed order; a restore
// the disk stopped also says how many files it did restore.
std::string textoDasFalhas(const FeskCore::Restauro::Resultado& resultado) {
    using Motivo = FeskCore::Restauro::Motivo;
    const auto& motivos = resultado.motivos;
    const auto quantos = [&](Motivo motivo) {
        return static_cast<std::size_t>(std::count(motivos.begin(), motivos.end(), motivo));
    };
    std::vector<std::string> partes;
    const auto contar = [&](Motivo motivo, const char* um, const char* varios) {
        if (const auto n = quantos(motivo)) partes.push_back(contagem(n, um, varios));
    };
    contar(Motivo::naoBateu, "não bateu com o código", "não bateram com o código");
    contar(Motivo::discoCheio, "não coube no disco", "não couberam no disco");
    contar(Motivo::discoSoDeLeitura, "não foi gravado no disco só de leitura",
           "não foram gravados no disco só de leitura");
    contar(Motivo::naoEncontrado, "não está mais no fesk.drive", "não estão mais no fesk.drive");
    contar(Motivo::rede, "não baixou por falha de rede", "não baixaram por falha de rede");
    contar(Motivo::outro, "não foi restaurado", "não foram restaurados");
    std::string texto;
    for (const auto& parte : partes)
        texto += (texto.empty() ? "" : ", ") + parte;
    if (resultado.parada) {
        const auto restaurados = resultado.arquivos - static_cast<std::int64_t>(motivos.size());
        texto += restaurados == 0   ? "; nenhum restaurado"
                 : restaurados == 1 ? "; 1 restaurado"
                                    : "; " + std::to_string(restaurados) + " restaurados";
    }
    return texto;
}

// Why the system would not make a folder the restore needed.
std::string textoDaPasta(const std::error_code& erro) {
    if (FeskCore::Restauro::discoCheio(erro)) return "disco cheio";
    if (erro == std::errc::read_only_file_system) return "disco só de leitura";
    if (erro == std::errc::permission_denied || erro == std::errc::operation_not_permitted)
        return "sem permissão para criar a pasta";
    if (erro == std::errc::no_such_file_or_directory || erro == std::errc::not_a_directory)
        return "a pasta de destino não existe";
    return "não deu para criar a pasta";
}

// The log's words for a folder that could not be made: the reason, the place and the system's
// own description.
std::string linhaDaPasta(const std::string& texto, const fs::filesystem_error& erro) {
    return "restauro falhou: " + texto + " (" + erro.path1().string() + ": " +
           erro.code().message() + ")";
}

}  // namespace

std::string Modelo::nomeDePasta(const std::string& nome) {
    std::string limpo = nome;
    for (char& c : limpo) {
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '-';
    }
    return cortado(limpo, maiorNome);
}

fs::path Modelo::criarPasta(const std::string& nome, const fs::path& em) {
    fs::create_directories(em);
    const std::string limpo = nomeDePasta(nome);
    for (int n = 1;; ++n) {
        const std::string sufixo = n == 1 ? "" : " " + std::to_string(n);
        const fs::path candidato = em / (cortado(limpo, maiorNome - sufixo.size()) + sufixo);
        // One mkdir: a name taken by anything, a dangling link too, or taken meanwhile by
        // another maker, moves on to the next number.
        if (::mkdir(candidato.c_str(), 0777) == 0) return candidato;
        if (errno != EEXIST)
            throw fs::filesystem_error("mkdir", candidato,
                                       std::error_code(errno, std::generic_category()));
    }
}

fs::path Modelo::pastaRestauroURL() const {
    if (opcoes_.pastaRestauro) {
        std::error_code erro;
        const fs::path escolhida = *opcoes_.pastaRestauro;
        if (fs::exists(escolhida, erro)) return escolhida;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
}

void Modelo::escolherPastaRestauro() {
    Q_ASSERT(QThread::currentThread() == thread());
    const auto pasta =
        ambiente_.perguntas.escolherPasta("Onde o fesk.notch grava os backups restaurados");
    if (!pasta) return;
    auto novas = opcoes_;
    novas.pastaRestauro = pasta->string();
    opcoes(std::move(novas));
}

void Modelo::baixarSelecionado() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!selecionado_) return;
    const auto backup = std::find_if(
        resultados_.begin(), resultados_.end(),
        [&](const FeskCore::DriveAPI::Backup& linha) { return linha.id == *selecionado_; });
    if (backup == resultados_.end()) return;
    fs::path destino;
    try {
        destino = criarPasta(backup->name, pastaRestauroURL());
    } catch (const fs::filesystem_error& erro) {
        pastaNaoCriada(*backup, erro);
        return;
    }
    restaurar(*backup, destino);
    ambiente_.revelador.revelar(destino);
}

void Modelo::restaurar(const FeskCore::DriveAPI::Backup& backup, const fs::path& destino) {
    Q_ASSERT(QThread::currentThread() == thread());
    auto api = ambiente_.cliente();
    if (!api) return;
    const auto restauro = std::make_shared<FeskCore::Restauro>(std::move(*api));

    Restauracao linha;
    linha.nome = backup.name;
    linha.destino = destino;
    linha.total = backup.size;
    const QUuid id = linha.id;
    auto linhas = restauros_;
    linhas.push_back(std::move(linha));
    restauros(std::move(linhas));

    auto& emCurso = restauroAndamento_[id];
    emCurso.andamento = std::make_shared<FeskCore::Andamento>();
    ligarRelogio();

    trabalhos_.iniciar(
        emCurso.tarefa.get_token(),
        [restauro, pasta = backup.pasta(), prefixo = backup.prefix] {
            return restauro->preparar(pasta, prefixo).arquivos;
        },
        [this, id, restauro, destino, andamento = emCurso.andamento](
            Saida<std::vector<FeskCore::DriveAPI::ArquivoGuardado>> lista) {
            if (lista.erro) {
                terminouRestauro(id, lista.erro);
                return;
            }
            std::int64_t total = 0;
            for (const auto& arquivo : *lista.valor)
                total += arquivo.size;
            auto linhas = restauros_;
            for (auto& linha : linhas) {
                if (linha.id == id) linha.total = total;
            }
            restauros(std::move(linhas));
            const auto emCurso = restauroAndamento_.find(id);
            if (emCurso == restauroAndamento_.end()) return;
            trabalhos_.iniciar(
                emCurso->second.tarefa.get_token(),
                [restauro, arquivos = std::move(*lista.valor), destino, andamento] {
                    return restauro->baixar(arquivos, destino, *andamento);
                },
                [this, id](Saida<FeskCore::Restauro::Resultado> resultado) {
                    if (resultado.erro) {
                        terminouRestauro(id, resultado.erro);
                        return;
                    }
                    if (resultado.valor->falhas.empty()) {
                        terminarRestauro(id, std::nullopt);
                        return;
                    }
                    const std::string falha = textoDasFalhas(*resultado.valor);
                    Registro::anotar("restauro falhou: " + falha);
                    terminarRestauro(id, falha);
                });
        });
}

void Modelo::terminouRestauro(const QUuid& id, std::exception_ptr erro) {
    std::string texto;
    std::string linha = "restauro falhou: ";
    try {
        std::rethrow_exception(erro);
    } catch (const FeskCore::Cancelado&) {
        terminarRestauro(id, std::string(textoCancelado));
        return;
    } catch (const fs::filesystem_error& falha) {
        // A folder of the restore, its own or one inside it.
        texto = textoDaPasta(falha.code());
        linha = linhaDaPasta(texto, falha);
    } catch (const std::exception& excecao) {
        texto = excecao.what();
        linha += FeskCore::ErroDrive::paraORegistro(excecao);
    } catch (...) {
    }
    Registro::anotar(linha);
    terminarRestauro(id, texto);
}

void Modelo::pastaNaoCriada(const FeskCore::DriveAPI::Backup& backup,
                            const fs::filesystem_error& erro) {
    Q_ASSERT(QThread::currentThread() == thread());
    const std::string texto = textoDaPasta(erro.code());
    Registro::anotar(linhaDaPasta(texto, erro));
    Restauracao linha;
    linha.nome = backup.name;
    linha.destino = erro.path1();
    linha.total = backup.size;
    linha.feito = linha.total;
    linha.terminou = true;
    linha.falha = texto;
    const QUuid id = linha.id;
    auto linhas = restauros_;
    linhas.push_back(std::move(linha));
    restauros(std::move(linhas));
    tirarRestauroDepois(id);
    avisarQueNaoRestaurou(backup.name, texto);
}

void Modelo::terminarRestauro(const QUuid& id, const std::optional<std::string>& falha) {
    restauroAndamento_.erase(id);
    auto linhas = restauros_;
    const auto linha = std::find_if(linhas.begin(), linhas.end(),
                                    [&](const Restauracao& r) { return r.id == id; });
    if (linha == linhas.end()) return;
    linha->terminou = true;
    linha->falha = falha;
    linha->feito = linha->total;
    const std::string nome = linha->nome;
    restauros(std::move(linhas));
    if (!falha) {
        mostrarAviso("Restaurado");
    } else if (*falha != textoCancelado) {
        avisarQueNaoRestaurou(nome, *falha);
    }
    tirarRestauroDepois(id);
}

void Modelo::avisarQueNaoRestaurou(const std::string& nome, const std::string& falha) {
    // The row goes a few seconds after its end: the notification is what stays.
    mostrarAviso(naoRestaurou, true);
    avisar(naoRestaurou, nome + ": " + falha);
}

void Modelo::tirarRestauroDepois(const QUuid& id) {
    remocoesDeRestauro_[id] = ambiente_.agenda.depois(esperaDaLinhaTerminada, [this, id] {
        auto linhas = restauros_;
        std::erase_if(linhas, [&](const Restauracao& r) { return r.id == id; });
        restauros(std::move(linhas));
        remocoesDeRestauro_.erase(id);
    });
}

}  // namespace FeskNotch
