#include "FeskNotch/Servicos/Extracao.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "MascaraDeTeste.h"
#include "PastaTemporaria.h"
#include "ZipDeTeste.h"

namespace {

namespace fs = std::filesystem;
using FeskNotch::Extracao::extrairZip;
using FeskTestes::arquivoNoZip;
using FeskTestes::arquivoRepetidoNoZip;
using FeskTestes::EntradaDoZip;
using FeskTestes::escreverZip;
using FeskTestes::linkNoZip;
using FeskTestes::pastaNoZip;
using FeskTestes::PastaTemporaria;

// Everything under the folder except the destination of the extraction.
std::set<std::string> foraDoDestino(const fs::path& raiz) {
    std::set<std::string> nomes;
    for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path().filename() == "destino") {
            it.disable_recursion_pending();
            continue;
        }
        nomes.insert(it->path().lexically_relative(raiz).string());
    }
    return nomes;
}

TEST(Extracao, ExtraiArquivosPastasELinksMantendoModos) {
    PastaTemporaria raiz;
    const auto zip = raiz / "a.zip";
    escreverZip(zip, {pastaNoZip("fesk.notch.app/"),
                      arquivoNoZip("fesk.notch.app/fesk.notch", "#!/bin/sh\n", 0755),
                      arquivoNoZip("fesk.notch.app/lib/dados.bin", "dados", 0600),
                      linkNoZip("fesk.notch.app/atalho", "lib/dados.bin")});
    fs::create_directory(raiz / "destino");

    ASSERT_TRUE(extrairZip(zip, raiz / "destino"));

    const auto app = raiz / "destino/fesk.notch.app";
    EXPECT_EQ(FeskTestes::lerArquivo(app / "fesk.notch"), "#!/bin/sh\n");
    EXPECT_EQ(fs::status(app / "fesk.notch").permissions() & fs::perms::mask, fs::perms(0755));
    EXPECT_EQ(fs::status(app / "lib/dados.bin").permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_EQ(fs::read_symlink(app / "atalho"), "lib/dados.bin");
    EXPECT_EQ(FeskTestes::lerArquivo(app / "atalho"), "dados");
}

// The mode as octal digits, as chmod writes it.
std::string modoOctal(const fs::path& caminho) {
    char texto[8];
    std::snprintf(
        texto, sizeof texto, "%o",
        static_cast<unsigned>(fs::symlink_status(caminho).permissions() & fs::perms::mask));
    return texto;
}

TEST(Extracao, NenhumModoDeixaOutrosEscreveremNemMudaODestino) {
    PastaTemporaria raiz;
    const auto zip = raiz / "a.zip";
    escreverZip(
        zip, {pastaNoZip("./", 0777), pastaNoZip(".", 01777), pastaNoZip("fesk.notch.app/", 0777),
              arquivoNoZip("fesk.notch.app/fesk.notch", "#!/bin/sh\n", 06777),
              pastaNoZip("fesk.notch.app/lib/", 01775),
              arquivoNoZip("fesk.notch.app/lib/dados.bin", "dados", 0666),
              arquivoNoZip("fesk.notch.app/sem/entrada/propria.bin", "x", 0640),
              pastaNoZip("fesk.notch.app/restrita/", 0700)});
    const auto destino = raiz / "destino";
    fs::create_directory(destino);
    fs::permissions(destino, fs::perms(0750));

    {
        // The writer makes folders without an entry of their own from this mask.
        const FeskTestes::Mascara mascara(0);
        ASSERT_TRUE(extrairZip(zip, destino));
    }

    EXPECT_EQ(modoOctal(destino), "750");
    const auto app = destino / "fesk.notch.app";
    const std::pair<const char*, const char*> esperados[] = {
        {"", "755"},
        {"fesk.notch", "755"},
        {"lib", "755"},
        {"lib/dados.bin", "644"},
        {"sem", "755"},
        {"sem/entrada", "755"},
        {"sem/entrada/propria.bin", "640"},
        {"restrita", "700"},
    };
    for (const auto& [nome, esperado] : esperados)
        EXPECT_EQ(modoOctal(app / nome), esperado) << nome;
}

TEST(Extracao, BombaParaAntesDeEscreverMaisQueOMultiploDoArquivo) {
    PastaTemporaria raiz;
    const auto zip = raiz / "bomba.zip";
    // 256 MiB of zeros, deflated to a few hundred KiB.
    escreverZip(zip,
                {arquivoNoZip("fesk.notch.app/pacote.json", "{}"),
                 arquivoRepetidoNoZip("fesk.notch.app/bomba", std::string(1 << 20, '\0'), 256)});
    fs::create_directory(raiz / "destino");

    EXPECT_FALSE(extrairZip(zip, raiz / "destino"));

    // Counted as the disk holds them: a file may be extended to its declared size without data.
    std::uintmax_t escritos = 0;
    for (const auto& entrada : fs::recursive_directory_iterator(raiz / "destino")) {
        struct stat estado {};
        ASSERT_EQ(::lstat(entrada.path().c_str(), &estado), 0);
        if (S_ISREG(estado.st_mode))
            escritos +=
                std::max<std::uintmax_t>(static_cast<std::uintmax_t>(estado.st_size),
                                         static_cast<std::uintmax_t>(estado.st_blocks) * 512);
    }
    EXPECT_LE(escritos, FeskNotch::Extracao::multiploDoArquivo * fs::file_size(zip));
    EXPECT_TRUE(fs::exists(raiz / "destino/fesk.notch.app/pacote.json"));
}

TEST(Extracao, ArquivoHostilOuEstragadoFalhaSemEscreverForaDoDestino) {
    PastaTemporaria raiz;
    PastaTemporaria arquivos;
    fs::create_directory(raiz / "destino");
    raiz.escrever("vitima.txt", "original");
    const auto bom = arquivos / "bom.zip";
    escreverZip(bom, {arquivoNoZip("fesk.notch.app/grande.bin", std::string(100000, 'x'))});
    const auto conteudoBom = FeskTestes::lerArquivo(bom);

    struct Caso {
        const char* nome;
        std::vector<EntradaDoZip> entradas;
        std::string bytes;  // the archive's bytes when they are not a valid zip
    };
    const std::vector<Caso> casos{
        {"dot-dot at the start", {arquivoNoZip("../fora.txt", "x")}, {}},
        {"dot-dot in the middle", {arquivoNoZip("fesk.notch.app/../../fora.txt", "x")}, {}},
        {"absolute path", {arquivoNoZip((raiz / "fora.txt").string(), "x")}, {}},
        {"absolute path over a file", {arquivoNoZip((raiz / "vitima.txt").string(), "x")}, {}},
        {"through an absolute link",
         {linkNoZip("fesk.notch.app/saida", raiz.caminho().string()),
          arquivoNoZip("fesk.notch.app/saida/fora.txt", "x")},
         {}},
        {"through a relative link",
         {linkNoZip("saida", ".."), arquivoNoZip("saida/vitima.txt", "x")},
         {}},
        {"truncated", {}, conteudoBom.substr(0, conteudoBom.size() / 2)},
        {"not a zip", {}, "isto não é um zip"},
    };
    const auto antes = foraDoDestino(raiz.caminho());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto zip = arquivos / "hostil.zip";
        if (caso.entradas.empty())
            std::ofstream(zip, std::ios::binary | std::ios::trunc) << caso.bytes;
        else
            escreverZip(zip, caso.entradas);

        EXPECT_FALSE(extrairZip(zip, raiz / "destino"));
        EXPECT_EQ(foraDoDestino(raiz.caminho()), antes);
        EXPECT_EQ(FeskTestes::lerArquivo(raiz / "vitima.txt"), "original");
    }
}

}  // namespace
