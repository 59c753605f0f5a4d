/*
 * Checks how entries of the service's inventory are matched to the files of a list by path. Two
 * questions are kept apart: whether a listed file is stored whole, where equivalent Unicode
 * spellings match, and whether a ready entry has exactly a listed path once put in form C. Entries
 * go in through juntar, the answers are read by list position, and recomecar discards what was
 * gathered.
 */
#include "FeskCore/GuardadosDaLista.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FeskCore;

namespace {

// Both names show the same letter: composed as the two bytes c3 a9, decomposed as a plain e
// followed by the combining accent cc 81. Their form C is equal though their bytes differ.
const std::string composto = "caf\xc3\xa9.txt";
const std::string decomposto = "cafe\xcc\x81.txt";

DriveAPI::Guardado guardado(std::string path, std::string status, std::int64_t size = 1) {
    return {.path = std::move(path), .size = size, .status = std::move(status), .checksum = "x"};
}

ListaDeArquivos lista(const std::vector<std::string>& caminhos) {
    ListaDeArquivos arquivos;
    for (const auto& caminho : caminhos)
        arquivos.juntar({.url = "/nada", .caminho = caminho, .tamanho = 1});
    return arquivos;
}

}  // namespace

TEST(GuardadosDaLista, FilesWhosePathsAreEquivalentEachFindTheStoredFile) {
    const auto arquivos = lista({composto, "b", decomposto});
    GuardadosDaLista guardados(arquivos);
    // One stored entry answers for positions 0 and 2, whose paths are equivalent, which leaves
    // only position 1 missing.
    guardados.juntar(guardado(decomposto, "ready"));
    EXPECT_TRUE(guardados.inteiro(0));
    EXPECT_FALSE(guardados.inteiro(1));
    EXPECT_TRUE(guardados.inteiro(2));
    EXPECT_EQ(guardados.faltando(), std::vector<std::size_t>{1});
}

TEST(GuardadosDaLista, AReadyEntryIsTheListsOnlyWhenItsFormCIsAPathOfTheListExactly) {
    struct Caso {
        std::string nome;
        std::vector<std::string> caminhos;
        std::vector<DriveAPI::Guardado> inventario;
        std::vector<bool> comEsteCaminho;
        bool fora;
    };
    // The inventory path is normalised and the list's is not. A decomposed entry therefore finds
    // the composed listing, but a composed entry misses the decomposed listing and counts as
    // outside. Size plays no part: 9 against the listed 1 still matches.
    const std::vector<Caso> casos{
        {"the same path", {"a", "b"}, {guardado("a", "ready")}, {true, false}, false},
        {"stored decomposed", {composto}, {guardado(decomposto, "ready")}, {true}, false},
        // The list's own path is not in form C: the stored file counts as another's.
        {"listed decomposed", {decomposto}, {guardado(composto, "ready")}, {false}, true},
        {"not ready", {"a"}, {guardado("a", "uploading")}, {false}, false},
        {"another size is still the list's", {"a"}, {guardado("a", "ready", 9)}, {true}, false},
        {"outside the list", {"a"}, {guardado("z", "ready")}, {false}, true},
    };
    for (const auto& caso : casos) {
        const auto arquivos = lista(caso.caminhos);
        GuardadosDaLista guardados(arquivos);
        for (const auto& entrada : caso.inventario)
            guardados.juntar(entrada);
        for (std::size_t i = 0; i < caso.comEsteCaminho.size(); ++i)
            EXPECT_EQ(guardados.prontoComEsteCaminho(i), caso.comEsteCaminho[i]) << caso.nome;
        EXPECT_EQ(guardados.prontoForaDaLista(), caso.fora) << caso.nome;
    }
}

TEST(GuardadosDaLista, TheListComingAgainForgetsWhatCameBefore) {
    const auto arquivos = lista({"a"});
    GuardadosDaLista guardados(arquivos, true);
    guardados.juntar(guardado("a", "ready"));
    guardados.juntar(guardado("z", "ready"));
    // Entries from inside and outside the list were added first, so each kind of remembered state
    // has something to lose.
    guardados.recomecar();
    EXPECT_FALSE(guardados.inteiro(0));
    EXPECT_FALSE(guardados.achado(0));
    EXPECT_FALSE(guardados.prontoComEsteCaminho(0));
    EXPECT_FALSE(guardados.prontoForaDaLista());
    EXPECT_EQ(guardados.checksum(0), std::nullopt);
}
