#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace DriveLocal {

// The account's metadata on disk: a snapshot (estado.json) and a journal of the changes made
// since, in numbered segments (diario-<n>.jsonl, one change a line, a JSON object). A change is
// appended with one write(2) before its request is answered, so what was answered survives the
// process being killed (not the machine losing power: nothing is synced). The journal is folded
// into a new snapshot now and then, by the owner's thread of its own, off the request path.
// Not synchronized: the owner calls it under its lock, except the writing of a snapshot.
class Diario {
public:
    // A new snapshot being written; dropped, with its file, unless concluded.
    class Retrato {
    public:
        Retrato(const Retrato&) = delete;
        Retrato& operator=(const Retrato&) = delete;
        ~Retrato();

        // Throws std::runtime_error when the disk refuses.
        void escrever(std::string_view texto);
        // Makes it the snapshot and removes the segments it holds.
        void concluir();

    private:
        friend class Diario;
        Retrato(Diario& diario, std::uint64_t segmento);

        Diario& diario_;
        std::filesystem::path temporario_;
        int descritor_{-1};
        std::int64_t bytes_{0};
        // It holds every segment before this one.
        std::uint64_t segmento_;
    };

    // `limite`: journal bytes (beyond the snapshot's own size) that make cresceu() true.
    Diario(std::filesystem::path pasta, std::int64_t limite);
    ~Diario();
    Diario(const Diario&) = delete;
    Diario& operator=(const Diario&) = delete;

    // Hands every change on disk to `aplicar`, in order: the snapshot's file records one by one
    // as {"arquivos": [record]}, then the rest of the snapshot as one change, then every journal
    // line. A segment's last line cut short (no newline) was never answered and is skipped.
    // Later lines go to a new segment. Throws std::runtime_error on anything else unreadable.
    void ler(const std::function<void(nlohmann::json&)>& aplicar);

    // Appends one change (a JSON text, one line); throws std::runtime_error when the disk refuses.
    void anotar(std::string linha);

    // Whether the journal has grown past the snapshot's size and the limit: time for a snapshot.
    bool cresceu() const;

    // Starts a new snapshot: later changes go to a new segment, and the snapshot, once concluded,
    // replaces every earlier segment. Its records may be taken at different moments after this
    // call, since replaying the new segments over them gives the latest state.
    Retrato novoRetrato();

private:
    std::filesystem::path segmento(std::uint64_t n) const;
    // The numbers of the segments on disk, in order.
    std::vector<std::uint64_t> segmentos() const;
    void fechar();

    const std::filesystem::path pasta_;
    const std::filesystem::path arquivo_;
    const std::int64_t limite_;
    // The segment lines go to; opened at the first of them.
    std::uint64_t atual_{1};
    int descritor_{-1};
    // Bytes of the segments a new snapshot would fold in.
    std::int64_t bytesNoDiario_{0};
    // Written by the snapshot's thread.
    std::atomic<std::int64_t> bytesDoRetrato_{0};
};

}  // namespace DriveLocal
