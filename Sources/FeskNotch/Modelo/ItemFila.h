#pragma once

#include <QUuid>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeskCore/Andamento.h"
#include "FeskNotch/Servicos/Ajustes.h"

namespace FeskNotch {

// One queued backup job.
struct ItemFila {
    class Estado {
    public:
        enum Caso { falhou, esperando, preparando, enviando, pausado, concluido, cancelado };

        Estado(Caso caso = esperando) : caso_(caso) {}
        // A failure with the text that says why.
        static Estado falha(std::string texto) { return Estado(falhou, std::move(texto)); }

        Caso caso() const { return caso_; }
        // The failure's text; empty for every other state.
        const std::string& texto() const { return texto_; }

        // Unfinished work: waiting, preparing, sending or paused.
        bool ativo() const;
        // Preparing or sending.
        bool trabalhando() const;
        // What a pause or a cancel question turns into paused.
        bool interrompivel() const;
        // Finished or cancelled.
        bool terminado() const;

        bool operator==(const Estado&) const = default;

    private:
        Estado(Caso caso, std::string texto) : caso_(caso), texto_(std::move(texto)) {}

        Caso caso_;
        std::string texto_;
    };

    QUuid id = QUuid::createUuid();
    std::string nome;
    // The dropped folder or the card's volume root; absent for loose files.
    std::optional<std::filesystem::path> pasta;
    std::vector<std::filesystem::path> soltos;
    bool cartao = false;
    // An existing backup the item goes into.
    std::optional<Ajustes::PastaPadrao> dentroDe;
    bool soltosNaRaiz = false;
    // The backup folder was made for this item: a deletion of the cancelled item may remove it
    // whole.
    bool backupNovo = false;
    // Its deletion from the service is under way: stopped, out of reach of its controls, and
    // taken up again at the next launch.
    bool excluindo = false;
    Estado estado;
    std::int64_t total = 0;
    std::int64_t feito = 0;
    std::int64_t arquivosTotal = 0;
    std::int64_t arquivosProntos = 0;
    // At most the last three files in flight.
    std::vector<FeskCore::Andamento::Arquivo> arquivos;
    std::optional<std::string> backup;
    std::optional<std::string> motivo;
    std::optional<std::string> volume;
    std::map<std::string, int> pulados;
    // The row's label: "Fotos › Viagem", "Fotos › a.jpg", "Fotos › 2 arquivos" or the name,
    // each name isolated for the texts that hold the label.
    std::string rotulo() const;
    // What the paths of its files begin with inside its backup: its name in form C and "/" when
    // it goes into a sub-folder of an existing backup, else nothing.
    std::string prefixo() const;

    // Rows compare by what they show.
    bool operator==(const ItemFila& outro) const;
};

}  // namespace FeskNotch
