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

// The first bytes of a UTF-8 text, at most `limite`, never splitting a character.
std::string cortado(const std::string& texto, std::size_t limite) {
    if (texto.size() <= limite) return texto;
    std::size_t fim = limite;
    while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80)
        --fim;
    return texto.substr(0, fim);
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
    } catch (const std::exception&) {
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
                    const auto falhas = resultado.valor->falhas.size();
                    std::optional<std::string> falha;
                    if (falhas == 1) {
                        falha = "1 arquivo não bateu com o código";
                    } else if (falhas > 1) {
                        falha = std::to_string(falhas) + " arquivos não bateram com o código";
                    }
                    terminarRestauro(id, falha);
                });
        });
}

void Modelo::terminouRestauro(const QUuid& id, std::exception_ptr erro) {
    std::string texto;
    try {
        std::rethrow_exception(erro);
    } catch (const FeskCore::Cancelado&) {
        terminarRestauro(id, std::string("cancelado"));
        return;
    } catch (const std::exception& excecao) {
        texto = excecao.what();
    } catch (...) {
    }
    Registro::anotar("restauro falhou: " + texto);
    terminarRestauro(id, texto);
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
    restauros(std::move(linhas));
    if (!falha) mostrarAviso("Restaurado");
    remocoesDeRestauro_[id] = ambiente_.agenda.depois(esperaDaLinhaTerminada, [this, id] {
        auto linhas = restauros_;
        std::erase_if(linhas, [&](const Restauracao& r) { return r.id == id; });
        restauros(std::move(linhas));
        remocoesDeRestauro_.erase(id);
    });
}

}  // namespace FeskNotch
