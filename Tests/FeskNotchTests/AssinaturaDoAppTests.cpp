#include "FeskNotch/Servicos/AssinaturaDoApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "PastaTemporaria.h"
#include "ProcessoDeTeste.h"

namespace {

namespace fs = std::filesystem;
namespace Assinatura = FeskNotch::AssinaturaDoApp;
using FeskTestes::PastaTemporaria;

void montar(PastaTemporaria& pasta) {
    const auto app = pasta / "fesk.notch.app";
    fs::remove_all(app);
    pasta.escrever("fesk.notch.app/fesk.notch", "#!/bin/sh\nexit 0\n");
    fs::permissions(app / "fesk.notch", fs::perms(0755));
    pasta.escrever("fesk.notch.app/pacote.json", R"({"versao": "2.0"})");
    pasta.escrever("fesk.notch.app/lib/dados.bin", "dados");
    fs::create_directory_symlink("lib", app / "atalho");
}

class AssinaturaDoApp : public ::testing::Test {
protected:
    AssinaturaDoApp() { montar(pasta); }

    PastaTemporaria pasta;
    const fs::path app = pasta / "fesk.notch.app";
    const std::string chave = Assinatura::gerarChavePrivada();
};

TEST_F(AssinaturaDoApp, AppAssinadoConfereEDizQuemAssinouEComQueChave) {
    Assinatura::assinar(app, chave, "Fesk Publicação");

    EXPECT_TRUE(Assinatura::verificar(app));
    const auto signatario = Assinatura::signatario(app);
    ASSERT_TRUE(signatario);
    EXPECT_EQ(signatario->nome, "Fesk Publicação");
    EXPECT_EQ(signatario->impressao, Assinatura::impressaoDigital(chave));
    EXPECT_EQ(signatario->impressao.rfind("SHA256:", 0), 0u);

    // Another key gives another fingerprint under the same name.
    const auto outra = Assinatura::gerarChavePrivada();
    Assinatura::assinar(app, outra, "Fesk Publicação");
    EXPECT_TRUE(Assinatura::verificar(app));
    EXPECT_NE(Assinatura::signatario(app)->impressao, signatario->impressao);
}

TEST_F(AssinaturaDoApp, AssinaturaAdHocConfereSemSignatario) {
    Assinatura::assinar(app, chave, "");
    EXPECT_TRUE(Assinatura::verificar(app));
    EXPECT_FALSE(Assinatura::signatario(app));
}

TEST_F(AssinaturaDoApp, QualquerDiferencaDoManifestoFalha) {
    const auto arquivoDoSelo = app / Assinatura::nomeDoArquivo;
    const std::vector<std::pair<const char*, std::function<void()>>> casos{
        {"changed content", [&] { pasta.escrever("fesk.notch.app/lib/dados.bin", "outros"); }},
        {"changed mode", [&] { fs::permissions(app / "fesk.notch", fs::perms(0777)); }},
        {"extra file", [&] { pasta.escrever("fesk.notch.app/extra", ""); }},
        {"extra file in a folder", [&] { pasta.escrever("fesk.notch.app/lib/extra", ""); }},
        {"extra empty folder", [&] { fs::create_directory(app / "lib/vazia"); }},
        {"folder mode changed", [&] { fs::permissions(app / "lib", fs::perms(0700)); }},
        {"extra link", [&] { fs::create_symlink("/etc/passwd", app / "senhas"); }},
        {"missing file", [&] { fs::remove(app / "pacote.json"); }},
        {"link retargeted",
         [&] {
             fs::remove(app / "atalho");
             fs::create_directory_symlink("/", app / "atalho");
         }},
        {"link replaced by its folder",
         [&] {
             fs::remove(app / "atalho");
             pasta.escrever("fesk.notch.app/atalho/dados.bin", "dados");
         }},
        {"signer renamed in the manifest",
         [&] {
             std::string selo = FeskTestes::lerArquivo(arquivoDoSelo);
             selo.replace(selo.find("Fesk"), 4, "Fesq");
             std::ofstream(arquivoDoSelo, std::ios::trunc) << selo;
         }},
        {"signature file removed", [&] { fs::remove(arquivoDoSelo); }},
        {"signature file not JSON", [&] { std::ofstream(arquivoDoSelo, std::ios::trunc) << "{"; }},
        {"a fifo in the bundle", [&] { ::mkfifo((app / "fifo").c_str(), 0644); }},
    };
    for (const auto& [nome, mudar] : casos) {
        SCOPED_TRACE(nome);
        montar(pasta);
        Assinatura::assinar(app, chave, "Fesk");
        ASSERT_TRUE(Assinatura::verificar(app));

        mudar();
        EXPECT_FALSE(Assinatura::verificar(app));
    }
}

TEST_F(AssinaturaDoApp, ModoQueDeixaOutrosEscreveremNaoEAssinado) {
    // Unpacking takes these bits off, so such a bundle could never verify once downloaded.
    const std::pair<const char*, std::pair<const char*, int>> casos[] = {
        {"group-writable file", {"pacote.json", 0664}},
        {"world-writable folder", {"lib", 0777}},
        {"setuid executable", {"fesk.notch", 04755}},
        {"setgid folder", {"lib", 02755}},
        {"sticky folder", {"lib", 01755}},
    };
    for (const auto& [nome, alteracao] : casos) {
        SCOPED_TRACE(nome);
        montar(pasta);
        fs::permissions(app / alteracao.first, fs::perms(alteracao.second));

        EXPECT_THROW(Assinatura::assinar(app, chave, "Fesk"), std::runtime_error);
        EXPECT_FALSE(fs::exists(app / Assinatura::nomeDoArquivo));
    }
}

TEST_F(AssinaturaDoApp, LinkComONomeDoAppNaoEAppAssinado) {
    Assinatura::assinar(app, chave, "Fesk");
    fs::create_directory_symlink(app, pasta / "atalho.app");
    EXPECT_FALSE(Assinatura::verificar(pasta / "atalho.app"));
    EXPECT_FALSE(Assinatura::signatario(pasta / "atalho.app"));
}

TEST_F(AssinaturaDoApp, FerramentaGeraChavePrivadaEAssinaComEla) {
    const auto arquivoDaChave = pasta / "chave.pem";
    const auto criada = FeskTestes::executar({FESK_ASSINAR, "chave", arquivoDaChave.string()});
    ASSERT_EQ(criada.status, 0) << criada.texto;
    EXPECT_EQ(fs::status(arquivoDaChave).permissions() & fs::perms::mask, fs::perms(0600));
    const std::string pem = FeskTestes::lerArquivo(arquivoDaChave);
    EXPECT_EQ(criada.texto, Assinatura::impressaoDigital(pem) + "\n");

    const auto denovo = FeskTestes::executar({FESK_ASSINAR, "chave", arquivoDaChave.string()});
    EXPECT_NE(denovo.status, 0);
    EXPECT_EQ(FeskTestes::lerArquivo(arquivoDaChave), pem);

    const auto assinado = FeskTestes::executar(
        {FESK_ASSINAR, "assinar", app.string(), arquivoDaChave.string(), "Fesk Publicação"});
    ASSERT_EQ(assinado.status, 0) << assinado.texto;
    EXPECT_TRUE(Assinatura::verificar(app));
    EXPECT_EQ(Assinatura::signatario(app)->nome, "Fesk Publicação");
    EXPECT_EQ(Assinatura::signatario(app)->impressao, Assinatura::impressaoDigital(pem));

    fs::remove(app / Assinatura::nomeDoArquivo);
    fs::permissions(app / "lib", fs::perms(0775));
    const auto recusado = FeskTestes::executar(
        {FESK_ASSINAR, "assinar", app.string(), arquivoDaChave.string(), "Fesk Publicação"});
    EXPECT_EQ(recusado.status, 1);
    EXPECT_NE(recusado.texto.find((app / "lib").string()), std::string::npos) << recusado.texto;
    EXPECT_FALSE(fs::exists(app / Assinatura::nomeDoArquivo));
}

}  // namespace
