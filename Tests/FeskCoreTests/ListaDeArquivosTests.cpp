/*
 * Checks that a ListaDeArquivos returns its files unchanged however their paths are held, and that
 * prefixing, splitting, filtering and reordering act on the right entries. One helper builds a
 * list using the different ways of adding a file, and a table of plain records in the same order
 * is what each result is compared with.
 */
#include "FeskCore/ListaDeArquivos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Caminhos.h"

using namespace FeskCore;
using FeskTestes::caminhos;
using ::testing::ElementsAre;

namespace {

// Each way a file's bytes can be held: under the list's folder, its own path with a `caminho`
// that ends it, and one that does not.
ListaDeArquivos deTodoJeito() {
    auto lista = ListaDeArquivos::sob("/casa/Fotos");
    lista.juntarSob("2024/a.jpg", "2024/a.jpg", 10, 1.5);
    // Decomposed on the disk: the `caminho` in form C is kept apart.
    lista.juntarSob("Cafe\u0301.txt", "Caf\u00e9.txt", 0, std::nullopt);
    lista.juntar({"/outra/b.mov", "b.mov", 7, 2.25});
    lista.juntar({"/outra/c.txt", "c 2.txt", 3, std::nullopt});
    return lista;
}

// The order matches that of deTodoJeito, since the tests compare the two by position.
const std::vector<ArquivoLocal> todos{
    {"/casa/Fotos/2024/a.jpg", "2024/a.jpg", 10, 1.5},
    {"/casa/Fotos/Cafe\u0301.txt", "Caf\u00e9.txt", 0, std::nullopt},
    {"/outra/b.mov", "b.mov", 7, 2.25},
    {"/outra/c.txt", "c 2.txt", 3, std::nullopt},
};

}  // namespace

TEST(ListaDeArquivos, DevolveCadaArquivoComoFoiJuntado) {
    const auto lista = deTodoJeito();
    ASSERT_EQ(lista.size(), todos.size());
    for (std::size_t i = 0; i < todos.size(); ++i) {
        SCOPED_TRACE(todos[i].caminho);
        EXPECT_EQ(lista[i], todos[i]);
        EXPECT_EQ(lista.url(i), todos[i].url);
        EXPECT_EQ(lista.caminho(i), todos[i].caminho);
        EXPECT_EQ(lista.caminhoSemPrefixo(i), todos[i].caminho);
        EXPECT_EQ(lista.tamanho(i), todos[i].tamanho);
        EXPECT_EQ(lista.modificado(i), todos[i].modificado);
    }
    EXPECT_EQ(lista.bytes(), 20);
    // A list built from plain records must equal one built under a folder: equality is about the
    // files, not how their paths are held.
    EXPECT_EQ(lista, ListaDeArquivos(todos));
    EXPECT_EQ(std::vector<ArquivoLocal>(lista.begin(), lista.end()), todos);
}

TEST(ListaDeArquivos, OPrefixoFicaNaFrenteDeTodoCaminhoEAcompanhaAsPartes) {
    auto lista = deTodoJeito();
    lista.prefixar("Viagem/");
    // A later prefix goes before the earlier one, so "Viagem/" and then "Antes/" give
    // "Antes/Viagem/".
    lista.prefixar("Antes/");
    EXPECT_EQ(lista.prefixo(), "Antes/Viagem/");
    EXPECT_THAT(caminhos(lista),
                ElementsAre("Antes/Viagem/2024/a.jpg", "Antes/Viagem/Caf\u00e9.txt",
                            "Antes/Viagem/b.mov", "Antes/Viagem/c 2.txt"));
    EXPECT_EQ(lista.caminhoSemPrefixo(1), "Caf\u00e9.txt");
    EXPECT_EQ(lista[0].url, "/casa/Fotos/2024/a.jpg")
        << "the prefix is the backup's, not the disk's";

    // The part follows the order of the positions asked for, not the list's: 3 comes first, then
    // 1.
    const auto parte = lista.parte({3, 1});
    EXPECT_THAT(caminhos(parte), ElementsAre("Antes/Viagem/c 2.txt", "Antes/Viagem/Caf\u00e9.txt"));
    EXPECT_EQ(parte[1].url, "/casa/Fotos/Cafe\u0301.txt");
    EXPECT_EQ(parte[0].url, "/outra/c.txt");
    EXPECT_TRUE(lista.parte({}).empty());
}

TEST(ListaDeArquivos, FiltraTiraEReordenaSemMudarOsArquivos) {
    auto outra = deTodoJeito();
    outra.tirar({0, 2});
    EXPECT_EQ(outra, (ListaDeArquivos{todos[1], todos[3]}));
    outra.tirar({});
    EXPECT_EQ(outra.size(), 2u);

    auto lista = deTodoJeito();
    // The predicate reads the very list being filtered, so each index must still name its original
    // file when it is asked about. The result is the number removed, here the one empty file.
    EXPECT_EQ(lista.filtrar([&](std::size_t i) { return lista.tamanho(i) != 0; }), 1u);
    EXPECT_EQ(lista, (ListaDeArquivos{todos[0], todos[2], todos[3]}));

    // Each number names the old position that moves into that place: {2, 0, 1} on files 0, 2, 3
    // gives 3, 0, 2. The next call, {1, 2, 0}, undoes it.
    lista.reordenar({2, 0, 1});
    EXPECT_EQ(lista, (ListaDeArquivos{todos[3], todos[0], todos[2]}));
    lista.reordenar({1, 2, 0});
    EXPECT_EQ(lista, (ListaDeArquivos{todos[0], todos[2], todos[3]}));
    EXPECT_EQ(lista.filtrar([](std::size_t) { return false; }), 3u);
    EXPECT_TRUE(lista.empty());
}
