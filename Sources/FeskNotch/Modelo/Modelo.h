#pragma once

#include <QObject>
#include <QSizeF>
#include <QUrl>
#include <QUuid>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskCore/BuscaLocal.h"
#include "FeskCore/DriveAPI.h"
#include "FeskCore/FilaDeMiniaturas.h"
#include "FeskNotch/Modelo/Ambiente.h"
#include "FeskNotch/Modelo/DiarioDeEnviados.h"
#include "FeskNotch/Modelo/Geometria.h"
#include "FeskNotch/Modelo/ItemFila.h"
#include "FeskNotch/Modelo/Restauracao.h"
#include "FeskNotch/Modelo/Tela.h"
#include "FeskNotch/Modelo/Trabalhos.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/Atualizador.h"

namespace FeskNotch {

// The application's one observable model: the upload queue and its dispatcher, restores, the
// backup list and search, settings, updates, and the panel's screen and sizes. It lives on the
// main thread; blocking work runs as jobs whose outcomes come back to it, after which it finds
// its items again by id. Every change of a published field emits its own signal and `mudou`.
class Modelo : public QObject {
    Q_OBJECT
    Q_PROPERTY(Tela tela READ tela WRITE tela NOTIFY alterouTela)
    Q_PROPERTY(bool espiando READ espiando WRITE espiando NOTIFY alterouEspiando)
    Q_PROPERTY(bool abrindo READ abrindo WRITE abrindo NOTIFY alterouAbrindo)
    Q_PROPERTY(bool dePassagem READ dePassagem WRITE dePassagem NOTIFY alterouDePassagem)
    Q_PROPERTY(Itens itens READ itens WRITE itens NOTIFY alterouItens)
    Q_PROPERTY(Restauros restauros READ restauros WRITE restauros NOTIFY alterouRestauros)
    Q_PROPERTY(int arrastando READ arrastando WRITE arrastando NOTIFY alterouArrastando)
    Q_PROPERTY(bool alvoDoSoltar READ alvoDoSoltar WRITE alvoDoSoltar NOTIFY alterouAlvoDoSoltar)
    Q_PROPERTY(std::string nomeNovaPasta READ nomeNovaPasta WRITE nomeNovaPasta NOTIFY
                   alterouNomeNovaPasta)
    Q_PROPERTY(double velocidade READ velocidade WRITE velocidade NOTIFY alterouVelocidade)
    Q_PROPERTY(std::optional<double> faltam READ faltam WRITE faltam NOTIFY alterouFaltam)
    Q_PROPERTY(std::optional<std::string> aviso READ aviso WRITE aviso NOTIFY alterouAviso)
    Q_PROPERTY(std::string feitoTitulo READ feitoTitulo WRITE feitoTitulo NOTIFY alterouFeitoTitulo)
    Q_PROPERTY(std::string feitoTexto READ feitoTexto WRITE feitoTexto NOTIFY alterouFeitoTexto)
    Q_PROPERTY(std::optional<std::string> feitoBackup READ feitoBackup WRITE feitoBackup NOTIFY
                   alterouFeitoBackup)
    Q_PROPERTY(std::string busca READ busca WRITE busca NOTIFY alterouBusca)
    Q_PROPERTY(Backups resultados READ resultados WRITE resultados NOTIFY alterouResultados)
    Q_PROPERTY(std::optional<std::string> selecionado READ selecionado WRITE selecionado NOTIFY
                   alterouSelecionado)
    Q_PROPERTY(bool buscando READ buscando WRITE buscando NOTIFY alterouBuscando)
    Q_PROPERTY(
        std::optional<std::string> erroBusca READ erroBusca WRITE erroBusca NOTIFY alterouErroBusca)
    Q_PROPERTY(std::string servidorTexto READ servidorTexto WRITE servidorTexto NOTIFY
                   alterouServidorTexto)
    Q_PROPERTY(std::string chaveTexto READ chaveTexto WRITE chaveTexto NOTIFY alterouChaveTexto)
    Q_PROPERTY(std::optional<std::string> email READ email WRITE email NOTIFY alterouEmail)
    Q_PROPERTY(std::optional<std::string> erroAjustes READ erroAjustes WRITE erroAjustes NOTIFY
                   alterouErroAjustes)
    Q_PROPERTY(bool testando READ testando WRITE testando NOTIFY alterouTestando)
    Q_PROPERTY(bool temChave READ temChave WRITE temChave NOTIFY alterouTemChave)
    Q_PROPERTY(std::string dicaDoNome READ dicaDoNome WRITE dicaDoNome NOTIFY alterouDicaDoNome)
    Q_PROPERTY(std::optional<Ajustes::PastaPadrao> pastaPadrao READ pastaPadrao WRITE pastaPadrao
                   NOTIFY alterouPastaPadrao)
    Q_PROPERTY(
        bool destinoDentro READ destinoDentro WRITE destinoDentro NOTIFY alterouDestinoDentro)
    Q_PROPERTY(
        std::string destinoTexto READ destinoTexto WRITE destinoTexto NOTIFY alterouDestinoTexto)
    Q_PROPERTY(bool escolhendoPadrao READ escolhendoPadrao WRITE escolhendoPadrao NOTIFY
                   alterouEscolhendoPadrao)
    Q_PROPERTY(Ajustes::Opcoes opcoes READ opcoes WRITE opcoes NOTIFY alterouOpcoes)
    Q_PROPERTY(bool redeCara READ redeCara WRITE redeCara NOTIFY alterouRedeCara)
    Q_PROPERTY(std::optional<Atualizador::Versao> atualizacao READ atualizacao WRITE atualizacao
                   NOTIFY alterouAtualizacao)
    Q_PROPERTY(bool atualizando READ atualizando WRITE atualizando NOTIFY alterouAtualizando)
    Q_PROPERTY(std::optional<std::string> erroAtualizacao READ erroAtualizacao WRITE erroAtualizacao
                   NOTIFY alterouErroAtualizacao)
    Q_PROPERTY(AbaAjustes abaAjustes READ abaAjustes WRITE abaAjustes NOTIFY alterouAbaAjustes)
    Q_PROPERTY(bool semRede READ semRede WRITE semRede NOTIFY alterouSemRede)
    Q_PROPERTY(bool dormindo READ dormindo WRITE dormindo NOTIFY alterouDormindo)
    Q_PROPERTY(std::optional<double> servidorForaAte READ servidorForaAte WRITE servidorForaAte
                   NOTIFY alterouServidorForaAte)
    Q_PROPERTY(std::optional<double> conferenciaFim READ conferenciaFim WRITE conferenciaFim NOTIFY
                   alterouConferenciaFim)
    Q_PROPERTY(bool escolhendoParaSoltos READ escolhendoParaSoltos WRITE escolhendoParaSoltos NOTIFY
                   alterouEscolhendoParaSoltos)
    Q_PROPERTY(
        std::optional<QUuid> cancelando READ cancelando WRITE cancelando NOTIFY alterouCancelando)
    Q_PROPERTY(std::optional<std::string> versaoPronta READ versaoPronta WRITE versaoPronta NOTIFY
                   alterouVersaoPronta)
    Q_PROPERTY(bool procurandoAtualizacao READ procurandoAtualizacao WRITE procurandoAtualizacao
                   NOTIFY alterouProcurandoAtualizacao)
    Q_PROPERTY(
        bool semAtualizacao READ semAtualizacao WRITE semAtualizacao NOTIFY alterouSemAtualizacao)

public:
    using Itens = std::vector<ItemFila>;
    using Restauros = std::vector<Restauracao>;
    using Backups = std::vector<FeskCore::DriveAPI::Backup>;

    // The settings tab.
    enum class AbaAjustes { envio, cartao, geral, conta };
    static constexpr std::array<AbaAjustes, 4> abas{AbaAjustes::envio, AbaAjustes::cartao,
                                                    AbaAjustes::geral, AbaAjustes::conta};

    // A question waiting for the user: loose files to name, a card to name, or dropped folders
    // whose destination is asked.
    struct PedidoDeNome {
        enum Caso { soltos, cartao, destino };
        Caso caso;
        std::vector<std::filesystem::path> urls;

        bool operator==(const PedidoDeNome&) const = default;
    };

    // Every access key begins with these four characters, compared exactly.
    static constexpr const char* prefixoDaChave = "fsk_";

    static constexpr const char* motivoDiscoDesconectado =
        "Disco desconectado: conecte de novo para continuar.";

    // The reason line of a row whose deletion was refused: nothing records what it sent before
    // the restart.
    static constexpr const char* motivoSemRegistro =
        "Não deu para excluir: sem registro do que foi enviado. Exclua pelo painel, se quiser.";

    // The reason line of a row that the saved queue could not take: after a crash it would not
    // come back.
    static constexpr const char* motivoFilaNaoGravada =
        "Não deu para gravar a fila: se o app fechar de repente, este envio não volta ao abrir.";
    // Seconds between tries of a saved queue the disk refused.
    static constexpr double esperaParaGravarAFila = 10;

    // The reason line of a row whose deletion from the service is under way.
    static constexpr const char* motivoExcluindo = "Excluindo do fesk.drive\u2026";

    // The reason line of a row whose record of what it sent could not be written.
    static constexpr const char* motivoRegistroNaoGravado =
        "Não deu para gravar o registro do envio: se o envio parar de repente, excluir depois "
        "pode deixar arquivos no fesk.drive.";

    // Why the system is kept awake while an upload runs.
    static constexpr const char* motivoDaAtividade = "Enviando ao fesk.drive";

    Modelo(Geometria& geometria, Ambiente ambiente, QObject* parent = nullptr);
    ~Modelo() override;

    // ---- published fields ----
    Tela tela() const { return tela_; }
    void tela(Tela valor);
    bool espiando() const { return espiando_; }
    void espiando(bool valor);
    bool abrindo() const { return abrindo_; }
    void abrindo(bool valor) { definir(abrindo_, std::move(valor), &Modelo::alterouAbrindo); }
    // The open panel was opened by the pointer passing over the notch, and nothing was typed or
    // clicked in it since: it leaves the keyboard where it was, and closes by itself whatever
    // the search text.
    bool dePassagem() const { return dePassagem_; }
    void dePassagem(bool valor) {
        definir(dePassagem_, std::move(valor), &Modelo::alterouDePassagem);
    }
    const Itens& itens() const { return itens_; }
    void itens(Itens valor);
    const Restauros& restauros() const { return restauros_; }
    void restauros(Restauros valor) {
        definir(restauros_, std::move(valor), &Modelo::alterouRestauros);
    }
    int arrastando() const { return arrastando_; }
    void arrastando(int valor) {
        definir(arrastando_, std::move(valor), &Modelo::alterouArrastando);
    }
    bool alvoDoSoltar() const { return alvoDoSoltar_; }
    void alvoDoSoltar(bool valor) {
        definir(alvoDoSoltar_, std::move(valor), &Modelo::alterouAlvoDoSoltar);
    }
    const std::string& nomeNovaPasta() const { return nomeNovaPasta_; }
    void nomeNovaPasta(std::string valor) {
        definir(nomeNovaPasta_, std::move(valor), &Modelo::alterouNomeNovaPasta);
    }
    double velocidade() const { return velocidade_; }
    void velocidade(double valor) {
        definir(velocidade_, std::move(valor), &Modelo::alterouVelocidade);
    }
    const std::optional<double>& faltam() const { return faltam_; }
    void faltam(std::optional<double> valor) {
        definir(faltam_, std::move(valor), &Modelo::alterouFaltam);
    }
    const std::optional<std::string>& aviso() const { return aviso_; }
    void aviso(std::optional<std::string> valor) {
        definir(aviso_, std::move(valor), &Modelo::alterouAviso);
    }
    const std::string& feitoTitulo() const { return feitoTitulo_; }
    void feitoTitulo(std::string valor) {
        definir(feitoTitulo_, std::move(valor), &Modelo::alterouFeitoTitulo);
    }
    const std::string& feitoTexto() const { return feitoTexto_; }
    void feitoTexto(std::string valor) {
        definir(feitoTexto_, std::move(valor), &Modelo::alterouFeitoTexto);
    }
    const std::optional<std::string>& feitoBackup() const { return feitoBackup_; }
    void feitoBackup(std::optional<std::string> valor) {
        definir(feitoBackup_, std::move(valor), &Modelo::alterouFeitoBackup);
    }
    const std::string& busca() const { return busca_; }
    void busca(std::string valor);
    const Backups& resultados() const { return resultados_; }
    void resultados(Backups valor);
    const std::optional<std::string>& selecionado() const { return selecionado_; }
    void selecionado(std::optional<std::string> valor) {
        definir(selecionado_, std::move(valor), &Modelo::alterouSelecionado);
    }
    bool buscando() const { return buscando_; }
    void buscando(bool valor) { definir(buscando_, std::move(valor), &Modelo::alterouBuscando); }
    const std::optional<std::string>& erroBusca() const { return erroBusca_; }
    void erroBusca(std::optional<std::string> valor) {
        definir(erroBusca_, std::move(valor), &Modelo::alterouErroBusca);
    }
    const std::string& servidorTexto() const { return servidorTexto_; }
    void servidorTexto(std::string valor) {
        definir(servidorTexto_, std::move(valor), &Modelo::alterouServidorTexto);
    }
    const std::string& chaveTexto() const { return chaveTexto_; }
    void chaveTexto(std::string valor) {
        definir(chaveTexto_, std::move(valor), &Modelo::alterouChaveTexto);
    }
    const std::optional<std::string>& email() const { return email_; }
    void email(std::optional<std::string> valor) {
        definir(email_, std::move(valor), &Modelo::alterouEmail);
    }
    const std::optional<std::string>& erroAjustes() const { return erroAjustes_; }
    void erroAjustes(std::optional<std::string> valor) {
        definir(erroAjustes_, std::move(valor), &Modelo::alterouErroAjustes);
    }
    bool testando() const { return testando_; }
    void testando(bool valor) { definir(testando_, std::move(valor), &Modelo::alterouTestando); }
    bool temChave() const { return temChave_; }
    void temChave(bool valor) { definir(temChave_, std::move(valor), &Modelo::alterouTemChave); }
    const std::string& dicaDoNome() const { return dicaDoNome_; }
    void dicaDoNome(std::string valor) {
        definir(dicaDoNome_, std::move(valor), &Modelo::alterouDicaDoNome);
    }
    const std::optional<Ajustes::PastaPadrao>& pastaPadrao() const { return pastaPadrao_; }
    void pastaPadrao(std::optional<Ajustes::PastaPadrao> valor) {
        definir(pastaPadrao_, std::move(valor), &Modelo::alterouPastaPadrao);
    }
    bool destinoDentro() const { return destinoDentro_; }
    void destinoDentro(bool valor) {
        definir(destinoDentro_, std::move(valor), &Modelo::alterouDestinoDentro);
    }
    const std::string& destinoTexto() const { return destinoTexto_; }
    void destinoTexto(std::string valor) {
        definir(destinoTexto_, std::move(valor), &Modelo::alterouDestinoTexto);
    }
    bool escolhendoPadrao() const { return escolhendoPadrao_; }
    void escolhendoPadrao(bool valor) {
        definir(escolhendoPadrao_, std::move(valor), &Modelo::alterouEscolhendoPadrao);
    }
    const Ajustes::Opcoes& opcoes() const { return opcoes_; }
    void opcoes(Ajustes::Opcoes valor);
    bool redeCara() const { return redeCara_; }
    void redeCara(bool valor) { definir(redeCara_, std::move(valor), &Modelo::alterouRedeCara); }
    const std::optional<Atualizador::Versao>& atualizacao() const { return atualizacao_; }
    void atualizacao(std::optional<Atualizador::Versao> valor) {
        definir(atualizacao_, std::move(valor), &Modelo::alterouAtualizacao);
    }
    bool atualizando() const { return atualizando_; }
    void atualizando(bool valor) {
        definir(atualizando_, std::move(valor), &Modelo::alterouAtualizando);
    }
    const std::optional<std::string>& erroAtualizacao() const { return erroAtualizacao_; }
    void erroAtualizacao(std::optional<std::string> valor) {
        definir(erroAtualizacao_, std::move(valor), &Modelo::alterouErroAtualizacao);
    }
    AbaAjustes abaAjustes() const { return abaAjustes_; }
    void abaAjustes(AbaAjustes valor) {
        definir(abaAjustes_, std::move(valor), &Modelo::alterouAbaAjustes);
    }
    bool semRede() const { return semRede_; }
    void semRede(bool valor) { definir(semRede_, std::move(valor), &Modelo::alterouSemRede); }
    bool dormindo() const { return dormindo_; }
    void dormindo(bool valor) { definir(dormindo_, std::move(valor), &Modelo::alterouDormindo); }
    const std::optional<double>& servidorForaAte() const { return servidorForaAte_; }
    void servidorForaAte(std::optional<double> valor) {
        definir(servidorForaAte_, std::move(valor), &Modelo::alterouServidorForaAte);
    }
    const std::optional<double>& conferenciaFim() const { return conferenciaFim_; }
    void conferenciaFim(std::optional<double> valor) {
        definir(conferenciaFim_, std::move(valor), &Modelo::alterouConferenciaFim);
    }
    bool escolhendoParaSoltos() const { return escolhendoParaSoltos_; }
    void escolhendoParaSoltos(bool valor) {
        definir(escolhendoParaSoltos_, std::move(valor), &Modelo::alterouEscolhendoParaSoltos);
    }
    const std::optional<QUuid>& cancelando() const { return cancelando_; }
    void cancelando(std::optional<QUuid> valor) {
        definir(cancelando_, std::move(valor), &Modelo::alterouCancelando);
    }
    const std::optional<std::string>& versaoPronta() const { return versaoPronta_; }
    void versaoPronta(std::optional<std::string> valor) {
        definir(versaoPronta_, std::move(valor), &Modelo::alterouVersaoPronta);
    }
    bool procurandoAtualizacao() const { return procurandoAtualizacao_; }
    void procurandoAtualizacao(bool valor) {
        definir(procurandoAtualizacao_, std::move(valor), &Modelo::alterouProcurandoAtualizacao);
    }
    bool semAtualizacao() const { return semAtualizacao_; }
    void semAtualizacao(bool valor) {
        definir(semAtualizacao_, std::move(valor), &Modelo::alterouSemAtualizacao);
    }

    // ---- plain fields ----
    Geometria& geometria() const { return geometria_; }
    // A screenshot model: it never saves, posts, asks, watches or searches.
    bool retrato() const { return retrato_; }
    void retrato(bool valor) { retrato_ = valor; }
    const std::vector<PedidoDeNome>& pedidosDeNome() const { return pedidosDeNome_; }
    double aberturaEm() const { return aberturaEm_; }
    // The screen a pick of a default backup goes back to.
    Tela voltarDoPadrao() const { return voltarDoPadrao_; }
    void voltarDoPadrao(Tela valor) { voltarDoPadrao_ = valor; }
    Ambiente& ambiente() { return ambiente_; }
    // The notice shown tells of a failure; set with `aviso`.
    bool avisoDeFalha() const { return avisoDeFalha_; }

    // ---- derived values ----
    // Some item is unfinished work (waiting, preparing, sending or paused).
    bool enviando() const;
    // Some restore row has not finished.
    bool restaurando() const;
    // Some item is unfinished, every unfinished one is paused and no restore runs: nothing moves.
    bool soPausados() const;
    std::int64_t totalGeral() const;
    std::int64_t feitoGeral() const;
    double fracao() const;
    std::string porcentagem() const;
    // The first item preparing or sending.
    const ItemFila* itemAtivo() const;
    bool mostrarAvisoDeVersao() const;
    bool esperandoRede() const;
    bool esperandoConexao() const;

    // Position of the first item with this id.
    std::optional<std::size_t> indice(const QUuid& id) const;

    // ---- the queue ----
    // The one path of every change to the queue: applies `mudanca`, emits, saves the queue.
    void alterarItens(const std::function<void(Itens&)>& mudanca);
    // Changes the item with this id; false (and nothing done) when it is no longer queued.
    bool alterarItem(const QUuid& id, const std::function<void(ItemFila&)>& mudanca);

    void proximo();
    void pausarOuContinuar(const QUuid& id);
    void pedirCancelar(const QUuid& id);
    void cancelar(const QUuid& id);
    void confirmarCancelar(const QUuid& id, bool excluir);
    void tirarDaLista(const QUuid& id);
    // The short notice; one that tells of a failure (`falha`) shows a warning mark instead of the
    // check mark.
    void mostrarAviso(const std::string& texto, bool falha = false);
    void guardarFilaSeMudou();
    void retomarFilaGuardada();
    // The journal of what the items sent, beside the settings store.
    static std::filesystem::path arquivoDoDiario();
    // Copies a progress snapshot into the item at position `n`.
    void atualizar(std::size_t n, const FeskCore::Andamento::Foto& foto);
    void ejetar(const std::filesystem::path& pasta);
    // "id:" + volume UUID + ":" + inode + ":" + birth time; absent when any part is missing.
    std::optional<std::string> identidadeDe(const std::filesystem::path& pasta) const;

    // ---- drops and questions ----
    void receber(const QList<QUrl>& urls);
    void salvarNome();
    void salvarDestino();
    void cancelarNome();
    void definirPadrao(const std::optional<FeskCore::DriveAPI::Backup>& backup);
    // "Pôr numa pasta existente": pick an existing backup for the pending loose files.
    void escolherPastaParaSoltos();
    // A local day as "yyyy-MM-dd".
    static std::string diaISO(std::chrono::system_clock::time_point dia);

    // ---- options and the environment ----
    void aplicarOpcoes(const std::optional<Ajustes::Opcoes>& antes);
    void redeMudou(bool cara);
    void conexaoMudou(bool online);

    // ---- volumes ----
    void discoSaiu(const std::filesystem::path& volume);
    bool discoVoltou(const std::filesystem::path& volume);
    void cartaoEntrou(const std::filesystem::path& volume);

    // ---- updates, account, quit ----
    void procurarAtualizacao(bool manual);
    void atualizar();
    void salvarAjustes();
    // The server address the account accepts for `texto` (trimmed, "https://" when no scheme is
    // typed, no trailing slashes): https, or http to this machine only, without user information;
    // absent otherwise.
    static std::optional<std::string> enderecoDoServidor(const std::string& texto);
    void sairDaConta();
    void sair();

    // ---- restores ----
    void baixarSelecionado();
    void restaurar(const FeskCore::DriveAPI::Backup& backup, const std::filesystem::path& destino);
    // Makes a new folder named after `nome` inside `em` (" 2", " 3", ... when taken); throws
    // the file system's error.
    static std::filesystem::path criarPasta(const std::string& nome,
                                            const std::filesystem::path& em);
    // A restore whose folder could not be made: a finished row and a notice with the reason, and
    // a log line.
    void pastaNaoCriada(const FeskCore::DriveAPI::Backup& backup,
                        const std::filesystem::filesystem_error& erro);
    // The name criarPasta gives its first candidate: "/", ":" and control characters made "-",
    // cut to fit a file name of 255 bytes.
    static std::string nomeDePasta(const std::string& nome);
    std::filesystem::path pastaRestauroURL() const;
    void escolherPastaRestauro();

    // ---- screens ----
    void clicarRecolhido();
    void recolher();
    void esc();
    void moverSelecao(int delta);
    void alternarAjustes();
    void mouseNoNotch(bool dentro);
    // The user pressed, typed or dropped in the open panel, or asked for the search by the
    // shortcut: the panel is no longer one opened in passing.
    void mexeuNoPainel();
    void fecharSozinhoDepois();
    void comecouArrastar(int n);
    void terminouArrastar();

    // ---- sizes, in points ----
    QSizeF tamanho(const Geometria& g, std::optional<Tela> tela = {},
                   std::optional<bool> espiando = {}, std::optional<AbaAjustes> aba = {}) const;
    QSizeF tamanhoDaJanela(const Geometria& g, std::optional<Tela> tela = {},
                           std::optional<bool> espiando = {}) const;
    double raio(const Geometria& g) const;

    // ---- search ----
    // Starts a new search, superseding the one in progress.
    virtual void agendarBusca(bool imediata);
    // The owner of an index: server + "|" + SHA-256 of the stored key.
    static std::string donoDoIndice();
    // Writes the cache file of `indice`, tied to the owner key `dono`; failures are silent.
    static void gravarIndice(const FeskCore::DriveAPI::Indice& indice, const std::string& dono);
    // The cached index when it belongs to the current owner.
    static std::optional<FeskCore::DriveAPI::Indice> lerIndiceGuardado();

signals:
    // Any change of a published field.
    void mudou();
    // Announced before the new value is stored (the panel grows before the content changes).
    void telaVaiMudar(Tela nova);
    void espiandoVaiMudar(bool novo);
    void alterouTela();
    void alterouEspiando();
    void alterouAbrindo();
    void alterouDePassagem();
    void alterouItens();
    void alterouRestauros();
    void alterouArrastando();
    void alterouAlvoDoSoltar();
    void alterouNomeNovaPasta();
    void alterouVelocidade();
    void alterouFaltam();
    void alterouAviso();
    void alterouFeitoTitulo();
    void alterouFeitoTexto();
    void alterouFeitoBackup();
    void alterouBusca();
    void alterouResultados();
    void alterouSelecionado();
    void alterouBuscando();
    void alterouErroBusca();
    void alterouServidorTexto();
    void alterouChaveTexto();
    void alterouEmail();
    void alterouErroAjustes();
    void alterouTestando();
    void alterouTemChave();
    void alterouDicaDoNome();
    void alterouPastaPadrao();
    void alterouDestinoDentro();
    void alterouDestinoTexto();
    void alterouEscolhendoPadrao();
    void alterouOpcoes();
    void alterouRedeCara();
    void alterouAtualizacao();
    void alterouAtualizando();
    void alterouErroAtualizacao();
    void alterouAbaAjustes();
    void alterouSemRede();
    void alterouDormindo();
    void alterouServidorForaAte();
    void alterouConferenciaFim();
    void alterouEscolhendoParaSoltos();
    void alterouCancelando();
    void alterouVersaoPronta();
    void alterouProcurandoAtualizacao();
    void alterouSemAtualizacao();

protected:
    // The upload of one item, ending in a state of that item; calls terminouEnvio() exactly once.
    virtual void enviar(const ItemFila& item, const FeskCore::DriveAPI& api);
    // The end of the running upload: clears the running marks, sends the deletions that waited
    // for it and runs the dispatcher.
    void terminouEnvio();
    // The running upload's token, stopped by a pause or a cancel of its item.
    std::stop_token tokenDaTarefa() const { return tarefa_.get_token(); }
    // The progress record of the running upload, which the clock samples.
    void andamentoAtual(std::shared_ptr<FeskCore::Andamento> andamento) {
        andamentoAtual_ = std::move(andamento);
    }
    const std::shared_ptr<FeskCore::Andamento>& andamentoAtual() const { return andamentoAtual_; }
    // Whether an index refresh is on its way; an answer the model drops shows nowhere else.
    bool atualizandoIndice() const { return tarefaIndice_; }
    // A file of item `id` that its upload sent and the service confirmed; from any thread.
    void anotarEnviado(const QUuid& id, std::string caminho) {
        diario_.anotar(id, std::move(caminho));
    }
    // What the items sent, as recorded.
    DiarioDeEnviados& diario() { return diario_; }

private:
    template <class T>
    void definir(T& campo, T valor, void (Modelo::*sinal)()) {
        if (campo == valor) return;
        campo = std::move(valor);
        emit(this->*sinal)();
        emit mudou();
    }

    void filaParou();
    void avisar(const std::string& titulo, const std::string& texto);
    void ligarRelogio();
    void tique();
    bool jaNaFila(const std::filesystem::path& pasta) const;
    void pedirNome();
    void pararParaEsperar();
    void abrindoAgora();
    void telaMudou(Tela de);
    void atualizarIndice(const FeskCore::DriveAPI& api);
    // Filters `lista` and shows it (after the opening's hold when its length changes), then runs
    // `depois`; nothing once a newer search than `geracao` has started.
    void mostrar(Backups lista, std::uint64_t geracao, std::function<void()> depois);
    // Shows the filtered list now and selects in it, then runs `depois`.
    void mostrarJa(Backups lista, const std::function<void()>& depois);
    // Writes `indice` to the cache file for `dono` on a job.
    void guardarIndice(std::shared_ptr<const FeskCore::BuscaLocal::IndicePreparado> indice,
                       const std::string& dono);
    // Frees `valor` on a job: a large index or list takes longer than a frame to free.
    template <class T>
    void liberarAParte(T valor) {
        trabalhos_.iniciar(
            std::stop_token(), [valor = std::move(valor)]() mutable { T().swap(valor); },
            [this](Saida<std::monostate>) {
                memoriaParaDevolver_ = true;
                devolverMemoriaEmRepouso();
            });
    }
    // Gives the pages that freed records left in the heap back to the system, on a job, once the
    // panel rests: collapsed, or on the done screen.
    void devolverMemoriaEmRepouso();
    void buscarNoServidor(const FeskCore::DriveAPI& api, const std::string& termo,
                          std::uint64_t geracao);
    // Ends the search in progress and starts the generation of the next one, returned.
    std::uint64_t superarBusca();
    // Whether the search in progress has asked the service for `termo`, in the same picking
    // mode, since the last index request: the list would be the same, its request is not sent
    // twice.
    bool jaPerguntado(const std::string& termo) const;
    // Stages a found version and logs the outcome.
    void prepararAtualizacao(const Atualizador::Versao& versao);
    // The end of a restore from the error it ended with.
    void terminouRestauro(const QUuid& id, std::exception_ptr erro);
    // Marks the row finished with `falha` (absent: success) and removes it a little later.
    void terminarRestauro(const QUuid& id, const std::optional<std::string>& falha);
    // Removes the finished restore row a little later.
    void tirarRestauroDepois(const QUuid& id);
    // The warning notice of a failed restore, and its notification with the backup's name and
    // the row's reason.
    void avisarQueNaoRestaurou(const std::string& nome, const std::string& falha);

    Geometria& geometria_;
    Ambiente ambiente_;

    // published
    Tela tela_ = Tela::recolhido;
    // A large index or list was freed since the heap's free pages were last given back.
    bool memoriaParaDevolver_ = false;
    bool espiando_ = false;
    bool abrindo_ = false;
    bool dePassagem_ = false;
    Itens itens_;
    Restauros restauros_;
    int arrastando_ = 0;
    bool alvoDoSoltar_ = false;
    std::string nomeNovaPasta_ = "Pasta sem título";
    double velocidade_ = 0;
    std::optional<double> faltam_;
    std::optional<std::string> aviso_;
    std::string feitoTitulo_;
    std::string feitoTexto_;
    std::optional<std::string> feitoBackup_;
    std::string busca_;
    Backups resultados_;
    std::optional<std::string> selecionado_;
    bool buscando_ = false;
    std::optional<std::string> erroBusca_;
    std::string servidorTexto_;
    std::string chaveTexto_;
    std::optional<std::string> email_;
    std::optional<std::string> erroAjustes_;
    bool testando_ = false;
    bool temChave_ = false;
    std::string dicaDoNome_ = "Os arquivos soltos vão juntos numa pasta nova.";
    std::optional<Ajustes::PastaPadrao> pastaPadrao_;
    bool destinoDentro_ = true;
    std::string destinoTexto_;
    bool escolhendoPadrao_ = false;
    Ajustes::Opcoes opcoes_;
    bool redeCara_ = false;
    std::optional<Atualizador::Versao> atualizacao_;
    bool atualizando_ = false;
    std::optional<std::string> erroAtualizacao_;
    AbaAjustes abaAjustes_ = AbaAjustes::envio;
    bool semRede_ = false;
    bool dormindo_ = false;
    std::optional<double> servidorForaAte_;
    std::optional<double> conferenciaFim_;
    bool escolhendoParaSoltos_ = false;
    std::optional<QUuid> cancelando_;
    std::optional<std::string> versaoPronta_;
    bool procurandoAtualizacao_ = false;
    bool semAtualizacao_ = false;

    // plain
    bool retrato_ = false;
    bool avisoDeFalha_ = false;
    std::vector<PedidoDeNome> pedidosDeNome_;
    double aberturaEm_ = -std::numeric_limits<double>::infinity();
    std::unique_ptr<Agenda::Marca> fimDaAbertura_;
    std::unique_ptr<Agenda::Marca> fechamentoSozinho_;
    std::unique_ptr<Agenda::Marca> avisoTarefa_;
    std::unique_ptr<Agenda::Marca> relogio_;
    std::unique_ptr<Agenda::Marca> novaTentativa_;
    Tela telaAntesDoSoltar_ = Tela::recolhido;
    Tela voltarDoPadrao_ = Tela::ajustes;
    int tentativasSemServidor_ = 0;
    bool monitoresLigados_ = false;
    std::unique_ptr<Energia::Atividade> atividade_;
    bool cartaoEjetado_ = false;
    std::stop_source tarefa_;
    std::optional<QUuid> tarefaDoItem_;
    std::shared_ptr<FeskCore::Andamento> andamentoAtual_;
    struct RestauroEmCurso {
        std::shared_ptr<FeskCore::Andamento> andamento;
        std::stop_source tarefa;
    };
    std::map<QUuid, RestauroEmCurso> restauroAndamento_;
    std::deque<std::pair<double, std::int64_t>> amostras_;
    std::int64_t redeBase_ = 0;
    std::optional<double> inicioDaFila_;
    std::string ultimaFilaGuardada_;
    // The text of the queue the disk refused last; the retry that writes it.
    std::optional<std::string> filaRecusada_;
    std::unique_ptr<Agenda::Marca> novaGravacaoDaFila_;
    // The failure was told, once until the queue is written again.
    bool filaNaoGravadaDita_ = false;
    // The model is going: a failure is no longer told.
    bool terminando_ = false;
    // Tells that the saved queue could not be written, and tries again later.
    void filaNaoGravada();
    // Shared with the jobs that write it to the cache file.
    std::shared_ptr<const FeskCore::BuscaLocal::IndicePreparado> indice_;
    std::string donoDoIndiceAtual_;
    bool tarefaIndice_ = false;
    // Writes of the cache file run one at a time, and one never follows a newer one.
    std::uint64_t gravacoesPedidas_ = 0;
    std::mutex gravacaoDoIndice_;
    std::uint64_t ultimaGravacao_ = 0;  // under gravacaoDoIndice_
    // The search in progress: its generation, its request's token and its waits.
    std::uint64_t geracaoDaBusca_ = 0;
    std::uint64_t ultimoPedidoDeBusca_ = 0;
    std::stop_source tarefaBusca_;
    // Index requests sent so far.
    std::uint64_t refrescosDoIndice_ = 0;
    // The service search of the search in progress: while its answer is on its way or shown,
    // and it did not fail.
    struct PedidoDeBusca {
        std::string termo;
        bool paraSalvar = false;
        std::uint64_t refresco = 0;
        std::uint64_t geracao = 0;
    };
    std::optional<PedidoDeBusca> pedidoDeBusca_;
    std::unique_ptr<Agenda::Marca> esperaDaBusca_;
    std::unique_ptr<Agenda::Marca> esperaDaLista_;
    std::map<QUuid, std::unique_ptr<Agenda::Marca>> remocoesDeRestauro_;

    // ---- queue core ----
    // A deletion of a cancelled item's files, held until the item's upload has ended.
    struct ExclusaoPendente {
        ItemFila copia;
        FeskCore::DriveAPI api;
    };
    std::vector<ExclusaoPendente> exclusoesPendentes_;

    // ---- deletions (ModeloExclusao.cpp) ----
    // One deletion's plan and requests.
    class Exclusao;
    // Deletes from the service what the item added, or, `excluir` false, only its uploads left
    // without an end; logs and, for a deletion, reports the outcome on its row.
    void excluirDoServico(const ItemFila& copia, const FeskCore::DriveAPI& api, bool excluir);
    // The row of a deletion that ended: cancelled once nothing it added stays, else kept with why.
    void exclusaoTerminou(const ItemFila& copia, const std::optional<std::string>& impedimento,
                          bool pediu, const std::vector<std::string>& ficou);
    // Keeps the item whose deletion left something: paused, its reason saying what and why.
    void manterNaFila(const QUuid& id, std::string motivo);
    // A cancelled item, whose upload does not run: its uploads left without an end are reported,
    // and its record goes.
    void limparCancelado(const ItemFila& copia);
    // The backup the item goes into, as far as known now: its destination, its folder, or the
    // folder remembered for its source.
    std::optional<std::string> destinoDe(const ItemFila& item) const;
    // The remembered-backup keys of a folder or card item: its source's, and its identity's.
    std::pair<std::optional<std::string>, std::optional<std::string>> chavesDe(
        const ItemFila& item) const;
    // The items other than `id`, not cancelled, that go into `backup`.
    std::vector<ItemFila> outrosDoBackup(const QUuid& id, const std::string& backup) const;
    // An item finished into its backup: the unfinished items of that backup learn its paths (what
    // its record says it sent, held before it or found held), which their deletions never send.
    void protegerDosOutros(const ItemFila& terminado);
    // Registrations each item's stopped runs left without an end, id by path: the service holds
    // them as uploading until they are reported. An item whose upload ran in this process has an
    // entry.
    std::map<QUuid, std::map<std::string, std::string>> abertos_;
    // Finished items whose paths are being handed to the others: their records go there.
    std::set<QUuid> protegendo_;

    // ---- what the items sent ----
    // Written beside the settings store within a tick of each confirmation, without a rewrite of
    // the saved queue.
    DiarioDeEnviados diario_{
        &Modelo::arquivoDoDiario,
        {.naoGravou =
             [this](const QUuid& id) {
                 trabalhos_.entregarAoDono([this, id] { registroNaoGravado(id); });
             },
         .carregou =
             [this] {
                 trabalhos_.entregarAoDono([this] {
                     memoriaParaDevolver_ = true;
                     devolverMemoriaEmRepouso();
                 });
             }}};
    // A write of the item's record failed: its row and the log say so.
    void registroNaoGravado(const QUuid& id);
    // The end of a run of `id`'s upload: its record is closed, or dropped when no longer needed.
    void fecharRegistro(const QUuid& id);

    // ---- upload of one item ----
    // One run of `enviar`: its steps and the values they hand on (defined in ModeloEnvio.cpp).
    class Envio;
    // Folders the service made for items, kept by the request's job until the answer reaches
    // the item: the model's end puts those it did not hear into the saved queue.
    class PastasRespondidas {
    public:
        struct Pasta {
            std::string id;
            bool nova = false;
        };
        void guardar(const QUuid& item, std::string pasta, bool nova) {
            std::lock_guard guarda(trava_);
            pastas_[item] = {std::move(pasta), nova};
        }
        void tirar(const QUuid& item) {
            std::lock_guard guarda(trava_);
            pastas_.erase(item);
        }
        std::map<QUuid, Pasta> todas() const {
            std::lock_guard guarda(trava_);
            return pastas_;
        }

    private:
        mutable std::mutex trava_;
        std::map<QUuid, Pasta> pastas_;
    };
    std::shared_ptr<PastasRespondidas> pastasRespondidas_ = std::make_shared<PastasRespondidas>();
    // The thumbnails of every upload: an item ends without waiting for more than its engine's
    // bounded wait, and the rest are made here in the background, one after another. The
    // model's end drops those still waiting.
    std::shared_ptr<FeskCore::FilaDeMiniaturas> miniaturas_;
    // Whether the folder of a folder or card item is gone: nothing at its path, or it now lies
    // on another volume (or one whose UUID cannot be read).
    bool origemSumiu(const ItemFila& item) const;
    // The retry after a silent service.
    void tentarDeNovo(const QUuid& id);

    // ---- drops, questions and screens ----
    // Appends one new item to the queue (saving it).
    void enfileirar(ItemFila item);
    // After an answer: the next question or the queue, then the dispatcher.
    void seguirDepoisDaResposta();
    // Ends a pick of a backup in the list without an answer.
    void pararDeEscolher();
    std::unique_ptr<Agenda::Marca> retornoDoArrasto_;

    // Last: destroyed first, so no job outlives what it reports to.
    Trabalhos trabalhos_{this};
};

}  // namespace FeskNotch
