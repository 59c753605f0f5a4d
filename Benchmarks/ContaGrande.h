/*
 * Streams synthetic JSON answers of any size to an output stream, entry by entry, so no whole
 * document is held in memory. Each value is computed from the entry's index alone, so the same
 * counts give the same bytes on every run. The index and backups answers build ids, names and
 * paths with the same helpers. Text goes out without JSON escaping, so the word tables must stay
 * free of quotes and backslashes.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The service's answers for a large account, written as the service writes them: names with
// accents and mixed case, paths of several components, sizes and times of real photo libraries.
namespace ContaGrande {

// The helpers index this table modulo 10 and the months modulo 12, so a change of length must be
// made there too.
inline const char* const lugares[] = {"Férias",   "Casamento", "Aniversário", "Praia",
                                      "Viagem",   "Família",   "Formatura",   "Natal",
                                      "Trabalho", "São João"};
inline const char* const meses[] = {"01-Janeiro",  "02-Fevereiro", "03-Março",    "04-Abril",
                                    "05-Maio",     "06-Junho",     "07-Julho",    "08-Agosto",
                                    "09-Setembro", "10-Outubro",   "11-Novembro", "12-Dezembro"};

inline std::string idDaPasta(std::int64_t i) {
    return "f" + std::to_string(1000000 + i);
}

inline std::string nomeDoBackup(std::int64_t i) {
    // Place and year together repeat every 50 entries; the number at the end keeps names distinct.
    // Entry 27 gives "Natal 2002 #27".
    return std::string(lugares[i % 10]) + " " + std::to_string(2000 + i % 25) + " #" +
           std::to_string(i);
}

inline std::string caminhoDaSubpasta(std::int64_t i) {
    // Dividing by 12 moves to the next place only after a full round of months, so all 120 pairs
    // occur. Entry 40 gives "05-Maio/Praia/Dia 10".
    return std::string(meses[i % 12]) + "/" + lugares[(i / 12) % 10] + "/Dia " +
           std::to_string(i % 31 + 1);
}

// {"files": [...]} with `arquivos` complete files, about 170 bytes each.
inline void inventario(std::ostream& saida, std::int64_t arquivos) {
    saida << R"({"files":[)";
    for (std::int64_t i = 0; i < arquivos; ++i) {
        if (i > 0) saida << ',';
        const bool partes = i % 20 == 0;
        // Both halves of the checksum start from 16-digit values, so they give 32 hex digits
        // without padding. std::hex sticks to the stream, so std::dec must come back before the
        // next number.
        saida << R"({"path":"Fotos/)" << 2000 + i % 25 << '/' << meses[i % 12] << "/IMG_"
              << 20230000 + i % 10000 << '_' << i << R"(.jpg","size":)"
              << 2000000 + i * 37 % 9000000 << R"(,"status":"ready","checksum":")" << std::hex
              << 0x1000000000000000ULL + i * 7919 << 0xabcdef0123456789ULL - i << std::dec
              << (partes ? "-3" : "") << '"';
        if (partes) saida << R"(,"partSize":8388608)";
        saida << R"(,"lastModified":)" << 1600000000000 + i * 1000 << '}';
    }
    saida << "]}";
}

// The "index" answer with `backups` backups and `subpastas` sub-folders spread over them.
inline void indice(std::ostream& saida, std::int64_t backups, std::int64_t subpastas) {
    saida << R"({"version":"v1","backups":[)";
    for (std::int64_t i = 0; i < backups; ++i) {
        if (i > 0) saida << ',';
        saida << R"({"id":")" << idDaPasta(i) << R"(","name":")" << nomeDoBackup(i)
              << R"(","size":)" << 1000000 + i * 4099 << R"(,"files":)" << 1 + i % 3000
              << R"(,"at":)" << 1600000000000 + i * 60000 << R"(,"uploading":)"
              << (i % 500 == 0 ? "true" : "false") << '}';
    }
    saida << R"(],"dirs":[)";
    for (std::int64_t i = 0; i < subpastas; ++i) {
        if (i > 0) saida << ',';
        // The remainder needs `backups` above zero whenever there are sub-folders. With 10
        // backups, sub-folder 5 goes to backup 35 % 10 = 5.
        saida << R"({"f":")" << idDaPasta(i * 7 % backups) << R"(","p":")" << caminhoDaSubpasta(i)
              << R"(","n":)" << 1 + i % 400 << R"(,"s":)" << 100000 + i * 977 << '}';
    }
    saida << "]}";
}

// The "backups" answer with `linhas` rows, one in two a sub-folder.
inline void backups(std::ostream& saida, std::int64_t linhas) {
    saida << R"({"backups":[)";
    for (std::int64_t i = 0; i < linhas; ++i) {
        if (i > 0) saida << ',';
        // Rows come in pairs on one backup: row 6 is backup f1000003, row 7 its sub-folder
        // "f1000003:08-Agosto/Férias/Dia 8".
        const std::string pasta = idDaPasta(i / 2);
        if (i % 2 == 0) {
            saida << R"({"id":")" << pasta << R"(","name":")" << nomeDoBackup(i / 2);
        } else {
            saida << R"({"id":")" << pasta << ':' << caminhoDaSubpasta(i) << R"(","name":"Dia )"
                  << i % 31 + 1;
        }
        // Starts with the quote that closes the name, which both branches leave open.
        saida << R"(","size":)" << 1000000 + i * 4099 << R"(,"files":)" << 1 + i % 3000
              << R"(,"at":)" << 1600000000000 + i * 60000;
        if (i % 2 == 1) {
            saida << R"(,"folderId":")" << pasta << R"(","prefix":")" << caminhoDaSubpasta(i)
                  << R"(","parent":")" << nomeDoBackup(i / 2) << '"';
        }
        saida << '}';
    }
    saida << "]}";
}

}  // namespace ContaGrande
