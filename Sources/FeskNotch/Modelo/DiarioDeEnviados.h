#pragma once

#include <QUuid>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FeskNotch/Modelo/CaminhosOrdenados.h"

namespace FeskNotch {

// What each queue item's uploads sent: the paths the service confirmed, in every run and across
// restarts, and what its backup already held, so that cancelling the item with deletion removes
// those files and no file the backup held before. Held in memory and journalled to a file, one
// JSON object a line, by a thread of its own that also reads the file at launch: the engine notes
// paths from its threads and the model asks for the write, without waiting on the disk. Only a
// run's start (on its job), the calls that need the launch's read (on jobs) and a launch that
// moves an older record in wait. A line names its item and carries what was noted since its
// item's last line and the state of its record:
//
//   {"item":"<uuid>","anteriores":["b.jpg"],"enviando":true}
//   {"item":"<uuid>","enviados":["a.jpg"],"enviando":true,"incompleto":true}
//
// "anteriores", on a record's first line, are the paths of the item's list that its backup held
// complete before the item's first run; "achados" the ones found complete at a later run that
// the record did not list. "nomes" are the names loose files go up as in their backup's root,
// after any renaming; "deOutros" the paths of other items of the same backup that finished while
// this one had not (present, even empty, once one did). "enviando" is true from the start of a
// run of the item's upload to the line written after that run's last confirmation. A record whose
// last line says a run was under way belongs to a process that ended without closing it: what
// that run confirmed in its last moments may be missing, and the record is "incompleto" from
// then on.
class DiarioDeEnviados {
public:
    struct Registro {
        std::shared_ptr<const CaminhosOrdenados> enviados = vazio();
        // What the item's backup held complete of its list before its first run.
        std::shared_ptr<const CaminhosOrdenados> anteriores = vazio();
        // Complete files of the item's list found at a later run that the record did not list.
        std::shared_ptr<const CaminhosOrdenados> achados = vazio();
        // The names its loose files went up as in the backup's root.
        std::shared_ptr<const CaminhosOrdenados> nomes = vazio();
        // Paths of other items of its backup that finished while it had not.
        std::shared_ptr<const CaminhosOrdenados> deOutros = vazio();
        // Another item finished into its backup while it had not.
        bool comOutros = false;
        // The record may lack files the service holds complete.
        bool incompleto = false;
        // A check this process cut short may still complete a file the record lacks.
        bool talvez = false;
        // The record began with the item's first run: `anteriores` is what the backup held.
        bool desdeOInicio = false;
        // Something is known of the item: a run began, or a record was read or brought in.
        bool existe = false;

        static std::shared_ptr<const CaminhosOrdenados> vazio();
        // The paths the item has on the service by this record: sent, held before it, found at a
        // later run, and the names it went up as; what another item's deletion keeps.
        std::vector<std::string> seus() const;
    };

    // What the journal tells its owner, on the journal's thread.
    struct Avisos {
        // A write of the item's record failed; once for each item.
        std::function<void(const QUuid&)> naoGravou;
        // The launch's read is over: what it freed may be given back to the system.
        std::function<void()> carregou;
    };

    // `arquivo` is asked for the journal's place at every read and write.
    explicit DiarioDeEnviados(std::function<std::filesystem::path()> arquivo, Avisos avisos = {});
    // Writes what is pending and closes every run still open: the owner ends it only after every
    // upload job has ended, so each run's confirmations are all in.
    ~DiarioDeEnviados();
    DiarioDeEnviados(const DiarioDeEnviados&) = delete;
    DiarioDeEnviados& operator=(const DiarioDeEnviados&) = delete;

    // ---- any thread ----
    // A file of item `id` that the service confirmed.
    void anotar(const QUuid& id, std::string caminho);
    // The service may complete a file of item `id` without confirming it, now or in a moment:
    // its record may be incomplete from now on.
    void duvidar(const QUuid& id);
    // Whether confirmed paths wait to be written.
    bool pendente() const;
    // Waits for the launch's read.
    Registro registro(const QUuid& id) const;
    // Paths of the item's list that its backup holds complete and its record does not list,
    // found before a run: what the backup held before the item, when its record has not begun;
    // otherwise files found later. Waits for the launch's read.
    void encontrados(const QUuid& id, std::vector<std::string> caminhos);
    // The names the item's loose files go up as in its backup's root, after any renaming. Waits
    // for the launch's read.
    void nomes(const QUuid& id, std::vector<std::string> caminhos);
    // Another item of the item's backup finished while this one had not: these are its paths.
    // Waits for the launch's read.
    void deOutros(const QUuid& id, std::vector<std::string> caminhos);
    // A run of the item's upload begins; returns once that is on the disk, or the disk refused
    // it, so that a crash during the run leaves the record incomplete. Called by the run's job
    // before any file goes up; waits for the launch's read.
    void comecarEnvio(const QUuid& id);
    // The item's record is no longer needed; its lines leave the file at a later rewrite.
    void esquecer(const QUuid& id);

    // ---- the owner ----
    // Starts reading the file at launch, on the journal's thread: the records of `ids` join what
    // is held (an item already held keeps its own); the lines of other items go at a rewrite.
    // When the file is missing, or holds lines that do not read, nothing tells what the items of
    // `comBackup` without a line sent: their records are unknown, empty and incomplete.
    void carregar(std::set<QUuid> ids, std::set<QUuid> comBackup);
    // A record kept by an earlier form of the saved queue, or none: these paths, and perhaps not
    // all the item sent. Waits for the launch's read.
    void adotar(const QUuid& id, const std::vector<std::string>& caminhos);
    // Asks the writer for what is pending; returns at once.
    void gravar();
    // The item's run has ended: its confirmations, then the run's end, are written.
    void terminarEnvio(const QUuid& id);
    // Waits for the launch's read and every write asked so far.
    void esperar();
    // Tells the owner nothing more; returns once no notice is under way, so that what the
    // notices use may go.
    void calar();

private:
    struct Estado {
        bool enviando = false;
        bool incompleto = false;
        bool operator==(const Estado&) const = default;
    };
    // The kinds of path of a record, in the order a line writes them.
    enum Tipo : std::size_t {
        listaAnteriores,
        listaAchados,
        listaEnviados,
        listaNomes,
        listaDeOutros,
        quantasListas
    };
    // One kind of path of a record.
    struct Lista {
        // Read from the file or written to it, compacted.
        std::shared_ptr<const CaminhosOrdenados> juntos = Registro::vazio();
        // Noted since, in order; the first `gravados` are in the file.
        std::vector<std::string> soltos;
        std::size_t gravados = 0;

        std::size_t pendentes() const { return soltos.size() - gravados; }
        // Moves what is written into `juntos`, once it is many (or always).
        void compactar(bool sempre);
        std::shared_ptr<const CaminhosOrdenados> tudo() const;
    };
    struct Entrada {
        std::array<Lista, quantasListas> listas;
        Estado estado;
        // The state as the file says it.
        Estado gravado;
        bool desdeOInicio = false;
        bool comOutros = false;
        // The file says so.
        bool comOutrosGravado = false;
        // A check this process cut short may still complete a file.
        bool talvez = false;
        // A write of it failed, and the owner was told.
        bool falhou = false;
        // The weight of its lines in the file: one for each line and each path.
        std::size_t peso = 0;
    };
    // One append: its text, and how much of each record it holds.
    struct Lote {
        std::string texto;
        struct Parte {
            std::array<std::size_t, quantasListas> caminhos{};
            bool comOutros = false;
            Estado estado;
            std::size_t peso = 0;
        };
        std::map<QUuid, Parte> partes;
    };
    struct Carga {
        std::set<QUuid> ids;
        std::set<QUuid> comBackup;
    };

    // The journal's thread.
    void escrever();
    // Adds to the record's list `tipo` the paths it does not hold in any of `conhecidas`.
    // Called with the lock held.
    void juntarNovos(Entrada& entrada, Tipo tipo, std::initializer_list<Tipo> conhecidas,
                     std::vector<std::string> caminhos);
    // Reads the file for `carga` and brings its records in. Called on the journal's thread with
    // the lock held; reads without it.
    void ler(const Carga& carga, std::unique_lock<std::mutex>& trava);
    // Keeps only the file's lines of the items `vivos`; false when the file was not replaced.
    static bool reescrever(const std::filesystem::path& arquivo, const std::set<QUuid>& vivos);
    // What is not written yet. Called with the lock held.
    Lote prepararLote() const;
    // The lote is in the file. Called with the lock held.
    void gravado(const Lote& lote);
    // Runs `aviso` without the lock, unless the owner silenced the journal. Called with the lock
    // held.
    void contar(std::unique_lock<std::mutex>& trava, const std::function<void()>& aviso);
    // Waits for the launch's read. Called with the lock held.
    void esperarCarga(std::unique_lock<std::mutex>& trava) const;
    // Asks for a write and waits for it. Called with the lock held.
    void pedirEEsperar(std::unique_lock<std::mutex>& trava);

    std::function<std::filesystem::path()> arquivo_;
    Avisos avisos_;
    mutable std::mutex trava_;
    std::condition_variable pedido_;
    mutable std::condition_variable feito_;
    std::map<QUuid, Entrada> entradas_;
    // Paths noted and not written.
    std::size_t naoGravados_ = 0;
    // The weight of the file's lines that belong to records still held, and of the others.
    std::size_t vivo_ = 0;
    std::size_t morto_ = 0;
    std::uint64_t pedidos_ = 0;
    std::uint64_t atendidos_ = 0;
    // The launch's read, asked and not done; the records forgotten meanwhile.
    std::optional<Carga> carga_;
    bool carregando_ = false;
    std::set<QUuid> esquecidosNaCarga_;
    bool fim_ = false;
    bool calado_ = false;
    // A notice runs, without the lock.
    bool avisando_ = false;
    // Last: started once everything it uses is there.
    std::thread escritor_;
};

}  // namespace FeskNotch
