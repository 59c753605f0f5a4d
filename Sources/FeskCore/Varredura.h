#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "FeskCore/Filtro.h"
#include "FeskCore/ListaDeArquivos.h"

// Turns dropped folders and loose files into the ordered list of files to send. Nothing here
// throws or keeps state between calls; every operation may run on any thread.
namespace FeskCore::Varredura {

// Why items were left out, in the user's words: the keys of Exame::pulados, with the reasons of
// Filtro.
inline constexpr std::string_view motivoAtalhos = "atalhos (links)";
inline constexpr std::string_view motivoNaoArquivos = "itens que não são arquivos";

struct Exame {
    ListaDeArquivos arquivos;
    // Paths relative to the scanned folder of the items that could not be read, in the order met.
    std::vector<std::string> ilegiveis;
    // Items skipped per reason; a reason is present only with a count of at least 1.
    std::map<std::string, int> pulados;
};

// System and junk names that are never sent, counted or walked into (compared case-sensitively).
const std::unordered_set<std::string>& lixoFixo();

// Walks a dropped folder without following links: regular files become records (relative path
// as `caminho`) in upload order, unreadable items are listed, links and items that are neither
// files nor folders are counted, junk is ignored. A folder that cannot be opened at all gives
// only its own name as unreadable. A file whose path differs from one met before only in its
// Unicode form is listed as unreadable under its own spelling.
Exame examinar(const std::filesystem::path& pasta, const Filtro& filtro);
// The records of examinar alone.
ListaDeArquivos pasta(const std::filesystem::path& pasta, const Filtro& filtro);

// Files dropped together, each named by its own name, made unique with " 2", " 3", ... Names are
// compared in Unicode form C, the form of every `caminho`, so no two records share one.
// Junk names and anything but a regular file are dropped without a report.
ListaDeArquivos soltos(const std::vector<std::filesystem::path>& urls, const Filtro& filtro);

// True only for an item that is a folder itself (a link to a folder is not).
bool eDiretorio(const std::filesystem::path& url);

// Local midnight of the day on which most of the (at most `ate`, at least one) regular
// non-hidden files of the folder were last modified.
std::optional<std::chrono::system_clock::time_point> diaMaisComum(
    const std::filesystem::path& pasta, int ate);

// Stable sort by NomeDeArquivo::grupo, then by path as the desktop's file browser orders names.
ListaDeArquivos ordenar(ListaDeArquivos arquivos);

}  // namespace FeskCore::Varredura
