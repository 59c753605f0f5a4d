#pragma once

#include <QUuid>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace FeskNotch {

// What each queue item's uploads sent: the paths the service confirmed, in every run and across
// restarts, so that cancelling the item with deletion removes those files and no file of an earlier
// backup. Held in memory and journalled to a file, one JSON object a line, by a writer thread of
// its own: the engine notes paths from its threads and the model asks for the write, without
// waiting on the disk. Only a run's start (on its job) and the launch that moves an older record
// in wait for their lines. A line names its item and carries the paths confirmed since its item's
// last line and the state of its record:
//
//   {"item":"<uuid>","enviados":["a.jpg"],"enviando":true,"incompleto":true}
//
// "enviando" is true from the start of a run of the item's upload to the line written after that
// run's last confirmation. A record whose last line says a run was under way belongs to a process
// that ended without closing it: what that run confirmed in its last moments may be missing, and
// the record is "incompleto" from then on.
class DiarioDeEnviados {
public:
    struct Registro {
        // Sorted, each path once.
        std::vector<std::string> caminhos;
        bool incompleto = false;
    };

    // `arquivo` is asked for the journal's place at every read and write.
    explicit DiarioDeEnviados(std::function<std::filesystem::path()> arquivo);
    // Writes what is pending and closes every run still open: the owner ends it only after every
    // upload job has ended, so each run's confirmations are all in.
    ~DiarioDeEnviados();
    DiarioDeEnviados(const DiarioDeEnviados&) = delete;
    DiarioDeEnviados& operator=(const DiarioDeEnviados&) = delete;

    // ---- any thread ----
    // A file of item `id` that the service confirmed.
    void anotar(const QUuid& id, std::string caminho);
    // The service may have completed a file of item `id` without confirming it: its record may
    // be incomplete from now on.
    void duvidar(const QUuid& id);
    // Whether confirmed paths wait to be written.
    bool pendente() const;
    Registro registro(const QUuid& id) const;
    // Nothing the item sent is known: no path is recorded and the record may be incomplete.
    bool desconhecido(const QUuid& id) const;
    // A run of the item's upload begins; returns once that is on the disk, so that a crash during
    // the run leaves the record incomplete. Called by the run's job before any file goes up.
    void comecarEnvio(const QUuid& id);
    // The item's record is no longer needed; its lines leave the file at a later rewrite.
    void esquecer(const QUuid& id);

    // ---- the owner ----
    // Reads the file at launch: the records of `ids` join what is held (an item already held
    // keeps its own); the lines of other items go at a rewrite.
    void carregar(const std::set<QUuid>& ids);
    // A record kept by an earlier form of the saved queue, or none: these paths, and perhaps not
    // all the item sent.
    void adotar(const QUuid& id, const std::vector<std::string>& caminhos);
    // Asks the writer for what is pending; returns at once.
    void gravar();
    // The item's run has ended: its confirmations, then the run's end, are written.
    void terminarEnvio(const QUuid& id);
    // Waits for every write asked so far.
    void esperar();

private:
    struct Estado {
        bool enviando = false;
        bool incompleto = false;
        bool operator==(const Estado&) const = default;
    };
    struct Entrada {
        // In the order noted; a path sent again repeats.
        std::vector<std::string> caminhos;
        // How many of `caminhos` the file holds.
        std::size_t gravados = 0;
        Estado estado;
        // The state as the file says it.
        Estado gravado;
        // The weight of its lines in the file: one for each line and each path.
        std::size_t peso = 0;
    };
    // One append: its text, and what it changed, to be undone when the disk refuses it.
    struct Lote {
        std::string texto;
        std::map<QUuid, Entrada> antes;
    };

    // The writer thread.
    void escrever();
    // Keeps only the file's lines of the items `vivos`; false when the file was not replaced.
    static bool reescrever(const std::filesystem::path& arquivo, const std::set<QUuid>& vivos);
    // What is not written yet, counted as written. Called with the lock held.
    Lote prepararLote();
    void desfazer(const Lote& lote);
    // Asks for a write and waits for it. Called with the lock held.
    void pedirEEsperar(std::unique_lock<std::mutex>& trava);

    std::function<std::filesystem::path()> arquivo_;
    mutable std::mutex trava_;
    std::condition_variable pedido_;
    std::condition_variable feito_;
    std::map<QUuid, Entrada> entradas_;
    // Paths noted and not written.
    std::size_t naoGravados_ = 0;
    // The weight of the file's lines that belong to records still held, and of the others.
    std::size_t vivo_ = 0;
    std::size_t morto_ = 0;
    std::uint64_t pedidos_ = 0;
    std::uint64_t atendidos_ = 0;
    bool fim_ = false;
    // Last: started once everything it uses is there.
    std::thread escritor_;
};

}  // namespace FeskNotch
