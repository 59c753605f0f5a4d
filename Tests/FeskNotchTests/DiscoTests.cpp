#include "FeskNotch/Servicos/Disco.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MascaraDeTeste.h"
#include "PastaTemporaria.h"

namespace {

namespace fs = std::filesystem;
using FeskNotch::Disco::copiarArvore;
using FeskTestes::PastaTemporaria;

fs::perms modo(const fs::path& caminho) {
    return fs::symlink_status(caminho).permissions() & fs::perms::mask;
}

TEST(Disco, CopiaDeArvoreGuardaOsModosExatosQualquerQueSejaAMascara) {
    PastaTemporaria pasta;
    const auto origem = pasta / "origem";
    pasta.escrever("origem/executavel", "#!/bin/sh\n");
    pasta.escrever("origem/lib/dados.bin", "dados");
    pasta.escrever("origem/so-leitura/dentro.txt", "x");
    fs::create_directory_symlink("lib", origem / "atalho");
    const std::pair<const char*, fs::perms> modos[] = {
        {"", fs::perms(0755)},
        {"executavel", fs::perms(0755)},
        {"lib", fs::perms(0750)},
        {"lib/dados.bin", fs::perms(0640)},
        {"so-leitura/dentro.txt", fs::perms(0444)},
        // Set last: a folder its owner cannot write into, still to be filled by the copy.
        {"so-leitura", fs::perms(0555)},
    };
    for (const auto& [nome, permissoes] : modos)
        fs::permissions(origem / nome, permissoes);

    {
        const FeskTestes::Mascara mascara(077);
        copiarArvore(origem, pasta / "copia");
    }

    for (const auto& [nome, permissoes] : modos)
        EXPECT_EQ(modo(pasta / "copia" / nome), permissoes) << nome;
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "copia/lib/dados.bin"), "dados");
    EXPECT_EQ(fs::read_symlink(pasta / "copia/atalho"), "lib");
    // So that the folders can be removed by a user who is not root.
    fs::permissions(origem / "so-leitura", fs::perms(0755));
    fs::permissions(pasta / "copia/so-leitura", fs::perms(0755));
}

TEST(Disco, CopiaDeArvoreFalhaSobreDestinoExistenteOuComUmaFila) {
    PastaTemporaria pasta;
    pasta.escrever("origem/arquivo", "x");
    pasta.escrever("destino/outro", "fica");

    EXPECT_THROW(copiarArvore(pasta / "origem", pasta / "destino"), fs::filesystem_error);
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "destino/outro"), "fica");
    EXPECT_FALSE(fs::exists(pasta / "destino/arquivo"));

    ASSERT_EQ(::mkfifo((pasta / "origem/fila").c_str(), 0644), 0);
    EXPECT_THROW(copiarArvore(pasta / "origem", pasta / "copia"), fs::filesystem_error);
}

}  // namespace
