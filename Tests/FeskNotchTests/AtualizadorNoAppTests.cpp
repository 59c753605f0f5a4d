// The updater as the application runs it: a stand-in application is copied into a signed bundle
// whose folder name holds a blank, quotes, "$" and a backquote, and runs each operation in its
// own process against fesk-drive-local.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "CasaTemporaria.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/AssinaturaDoApp.h"
#include "FeskNotch/Servicos/Atualizador.h"
#include "PastaTemporaria.h"
#include "ProcessoDeTeste.h"
#include "SemPrivilegios.h"
#include "Servidor.h"
#include "ZipDeTeste.h"

namespace {

namespace fs = std::filesystem;
namespace Assinatura = FeskNotch::AssinaturaDoApp;
using FeskTestes::arquivoNoZip;
using FeskTestes::PastaTemporaria;
using Json = nlohmann::json;

std::string versaoDe(const fs::path& app) {
    const auto metadado = Json::parse(FeskTestes::lerArquivo(app / "pacote.json"), nullptr, false);
    return metadado.is_object() && metadado.contains("versao")
               ? metadado["versao"].get<std::string>()
               : "";
}

// Polls for something another process does, for at most a minute (CI machines can be slow).
bool esperar(const std::function<bool()>& condicao) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class VariavelTemporaria {
public:
    VariavelTemporaria(const char* nome, const std::string& valor) : nome_(nome) {
        if (const char* antes = std::getenv(nome)) anterior_ = antes;
        ::setenv(nome, valor.c_str(), 1);
    }
    ~VariavelTemporaria() {
        if (anterior_)
            ::setenv(nome_, anterior_->c_str(), 1);
        else
            ::unsetenv(nome_);
    }

private:
    const char* nome_;
    std::optional<std::string> anterior_;
};

class AtualizadorNoApp : public ::testing::Test {
protected:
    AtualizadorNoApp() {
        FeskNotch::Ajustes::padrao().definirTexto("servidor", servidor.base());
        instalarVersao1();
        // Where a word split of the bundle's path would land.
        fs::create_directories(mundo / "Apps");
        std::ofstream(mundo / "Apps/vizinho") << "fica";
    }

    // The running application: version 1.0, signed.
    void instalarVersao1() {
        fs::remove_all(emUso);
        fs::create_directories(emUso);
        fs::copy_file(FESK_APP_DE_TESTE, emUso / "fesk.notch");
        fs::permissions(emUso / "fesk.notch", fs::perms(0755));
        std::ofstream(emUso / "pacote.json")
            << R"({"identificador": "zuviz.fesk.notch", "versao": "1.0"})";
        Assinatura::assinar(emUso, chave, "Fesk Publicação");
    }

    // A release bundle in a scratch folder: its executable records that it was opened.
    fs::path novoApp(const std::string& versao,
                     const std::optional<std::string>& identificador = "zuviz.fesk.notch") {
        const auto app = rascunho / versao / "fesk.notch.app";
        fs::remove_all(app.parent_path());
        fs::create_directories(app / "lib");
        std::ofstream(app / "fesk.notch")
            << "#!/bin/sh\nprintf '%s' \"$0\" > \"${0%/*}/../reaberto\"\n";
        fs::permissions(app / "fesk.notch", fs::perms(0755));
        Json metadado{{"versao", versao}};
        if (identificador) metadado["identificador"] = *identificador;
        std::ofstream(app / "pacote.json") << metadado.dump();
        std::ofstream(app / "lib/dados.bin") << "dados de " << versao;
        fs::create_symlink("lib/dados.bin", app / "dados");
        return app;
    }

    fs::path assinado(const fs::path& app) {
        Assinatura::assinar(app, chave, "Fesk Publicação");
        return app;
    }

    // Zips the bundle into the downloads folder; returns the archive's SHA-256.
    std::string publicar(const fs::path& app, const std::string& nome) {
        FeskTestes::escreverZip(downloads / nome, FeskTestes::entradasDe(app));
        return FeskNotch::Atualizador::sha256(downloads / nome);
    }

    void manifesto(const Json& conteudo) { downloads.escrever("fesk.notch.json", conteudo.dump()); }

    // Publishes a signed release of that version and its manifest.
    void lancar(const std::string& versao) {
        const auto nome = "fesk.notch-" + versao + ".zip";
        manifesto({{"versao", versao},
                   {"url", nome},
                   {"sha256", publicar(assinado(novoApp(versao)), nome)}});
    }

    FeskTestes::Saida app(const std::vector<std::string>& argumentos) {
        std::vector<std::string> linha{(emUso / "fesk.notch").string()};
        linha.insert(linha.end(), argumentos.begin(), argumentos.end());
        return FeskTestes::executar(linha);
    }

    fs::path stage() const { return casa.cache() / "zuviz.fesk.notch/atualizacao"; }

    std::vector<fs::path> temporarias() const {
        std::vector<fs::path> pastas;
        for (const auto& entrada : fs::directory_iterator(temporaria.caminho()))
            pastas.push_back(entrada.path());
        return pastas;
    }

    std::size_t arquivosBaixados() const {
        std::size_t quantos = 0;
        for (const auto& pedido : servidor.pedidos("downloads"))
            quantos += pedido.caminho.ends_with(".zip");
        return quantos;
    }

    FeskTestes::CasaTemporaria casa;
    PastaTemporaria temporaria;
    PastaTemporaria mundo;
    const fs::path emUso = mundo / "Apps de \"teste\" $HOME `id` 'x'" / "fesk.notch.app";
    PastaTemporaria rascunho;
    PastaTemporaria downloads;
    PastaTemporaria dados;
    DriveLocal::Servidor servidor{[this] {
        DriveLocal::Configuracao configuracao;
        configuracao.pasta = dados.caminho();
        configuracao.pastaDeDownloads = downloads.caminho();
        return configuracao;
    }()};
    const std::string chave = Assinatura::gerarChavePrivada();
    // Last, so that the folders above are not made inside it.
    VariavelTemporaria tmpdir{"TMPDIR", temporaria.caminho().string()};
};

TEST_F(AtualizadorNoApp, PreparaUmaVezSemDeixarPastaTemporaria) {
    const auto nome = "fesk.notch-2.0.zip";
    auto soma = publicar(assinado(novoApp("2.0")), nome);
    for (auto& c : soma)
        c = static_cast<char>(std::toupper(c));
    manifesto({{"versao", "2.0"}, {"url", nome}, {"sha256", soma}});

    const auto primeira = app({"preparar"});
    EXPECT_EQ(primeira.texto, "pronta 2.0\n");
    EXPECT_TRUE(Assinatura::verificar(stage() / "fesk.notch.app"));
    EXPECT_EQ(versaoDe(stage() / "fesk.notch.app"), "2.0");
    EXPECT_TRUE(temporarias().empty());

    const auto manifestos = servidor.pedidos("downloads");
    ASSERT_EQ(manifestos.size(), 2u);
    EXPECT_EQ(manifestos[0].caminho, "/downloads/fesk.notch.json");
    EXPECT_EQ(manifestos[0].cabecalhos.at("user-agent"), "fesk.notch/1.0");
    EXPECT_EQ(manifestos[1].caminho, "/downloads/fesk.notch-2.0.zip");

    EXPECT_EQ(app({"preparar"}).texto, "pronta 2.0\n");
    EXPECT_EQ(arquivosBaixados(), 1u);
    EXPECT_EQ(servidor.pedidos("downloads").size(), 3u);
}

TEST_F(AtualizadorNoApp, CadaConferenciaQueFalhaTemSuaMensagemEMantemOPalcoAnterior) {
    lancar("1.5");
    ASSERT_EQ(app({"preparar"}).texto, "pronta 1.5\n");

    enum class Temporaria { nenhuma, apagada, fica };
    struct Caso {
        const char* nome;
        std::function<Json()> publicarCaso;
        std::string saida;
        Temporaria temporaria;
    };
    const std::string assinaturaFalha = "erro: A atualização não tem a assinatura do fesk.notch\n";
    const auto comArquivo = [&](const fs::path& app) {
        return Json{{"versao", "2.0"}, {"url", "caso.zip"}, {"sha256", publicar(app, "caso.zip")}};
    };
    const std::vector<Caso> casos{
        {"address that does not parse",
         [&] {
             return Json{{"versao", "2.0"}, {"url", "http://[::1"}};
         },
         "erro: Endereço da atualização inválido\n", Temporaria::nenhuma},
        {"archive not found",
         [&] {
             return Json{{"versao", "2.0"}, {"url", "nao-existe.zip"}};
         },
         "erro: Não foi possível baixar a atualização\n", Temporaria::nenhuma},
        {"wrong checksum",
         [&] {
             publicar(assinado(novoApp("2.0")), "caso.zip");
             return Json{{"versao", "2.0"}, {"url", "caso.zip"}, {"sha256", std::string(64, '0')}};
         },
         "erro: O arquivo da atualização não confere\n", Temporaria::apagada},
        {"truncated archive",
         [&] {
             publicar(assinado(novoApp("2.0")), "caso.zip");
             const auto bytes = FeskTestes::lerArquivo(downloads / "caso.zip");
             std::ofstream(downloads / "caso.zip", std::ios::trunc)
                 << bytes.substr(0, bytes.size() / 2);
             return Json{{"versao", "2.0"}, {"url", servidor.base() + "downloads/caso.zip"}};
         },
         "erro: O arquivo da atualização veio estragado\n", Temporaria::fica},
        {"entries outside the folder",
         [&] {
             FeskTestes::escreverZip(downloads / "caso.zip",
                                     {arquivoNoZip("../fora.txt", "x"),
                                      arquivoNoZip((mundo / "fora.txt").string(), "x")});
             return Json{{"versao", "2.0"}, {"url", "caso.zip"}};
         },
         "erro: O arquivo da atualização veio estragado\n", Temporaria::fica},
        {"no app in the archive",
         [&] {
             fs::rename(assinado(novoApp("2.0")), rascunho / "2.0/outro.app");
             return comArquivo(rascunho / "2.0/outro.app");
         },
         "erro: A atualização não tem o app\n", Temporaria::fica},
        {"file changed after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             std::ofstream(app / "lib/dados.bin") << "trocado";
             return comArquivo(app);
         },
         assinaturaFalha, Temporaria::fica},
        {"file added after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             std::ofstream(app / "lib/extra.so") << "extra";
             return comArquivo(app);
         },
         assinaturaFalha, Temporaria::fica},
        {"file removed after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             fs::remove(app / "lib/dados.bin");
             return comArquivo(app);
         },
         assinaturaFalha, Temporaria::fica},
        {"signed by another key under the same name",
         [&] {
             const auto app = novoApp("2.0");
             Assinatura::assinar(app, Assinatura::gerarChavePrivada(), "Fesk Publicação");
             return comArquivo(app);
         },
         assinaturaFalha, Temporaria::fica},
        {"signed ad hoc",
         [&] {
             const auto app = novoApp("2.0");
             Assinatura::assinar(app, chave, "");
             return comArquivo(app);
         },
         assinaturaFalha, Temporaria::fica},
        {"unsigned", [&] { return comArquivo(novoApp("2.0")); }, assinaturaFalha, Temporaria::fica},
        {"another bundle identifier",
         [&] { return comArquivo(assinado(novoApp("2.0", "zuviz.outro"))); }, assinaturaFalha,
         Temporaria::fica},
        {"no bundle identifier", [&] { return comArquivo(assinado(novoApp("2.0", std::nullopt))); },
         assinaturaFalha, Temporaria::fica},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const auto& pasta : temporarias())
            fs::remove_all(pasta);
        manifesto(caso.publicarCaso());

        EXPECT_EQ(app({"preparar"}).texto, caso.saida);

        const auto sobras = temporarias();
        switch (caso.temporaria) {
            case Temporaria::nenhuma:
            case Temporaria::apagada:
                EXPECT_TRUE(sobras.empty());
                break;
            case Temporaria::fica:
                ASSERT_EQ(sobras.size(), 1u);
                EXPECT_EQ(sobras[0].filename().string().rfind("fesk.notch-atualizacao-", 0), 0u);
                break;
        }
        EXPECT_EQ(versaoDe(stage() / "fesk.notch.app"), "1.5");
        EXPECT_TRUE(Assinatura::verificar(stage() / "fesk.notch.app"));
        EXPECT_FALSE(fs::exists(temporaria / "fora.txt"));
        EXPECT_FALSE(fs::exists(mundo / "fora.txt"));
    }
}

TEST_F(AtualizadorNoApp, FalhaDeTransportePassaComoVeio) {
    manifesto({{"versao", "2.0"}, {"url", "http://127.0.0.1:1/fesk.notch.zip"}});
    const auto saida = app({"preparar"});
    EXPECT_EQ(saida.status, 2);
    EXPECT_EQ(saida.texto.rfind("falha: ", 0), 0u) << saida.texto;
    EXPECT_FALSE(fs::exists(stage()));
}

TEST_F(AtualizadorNoApp, TrocaSubstituiExatamenteOAppEmUsoDepoisQueEleTermina) {
    for (const bool reabrir : {false, true}) {
        SCOPED_TRACE(reabrir ? "reopening" : "not reopening");
        instalarVersao1();
        fs::remove(emUso.parent_path() / "reaberto");
        lancar("2.0");

        // instalar arranges the swap with reopening; an application ending with a staged update
        // arranges it without.
        const auto saida = reabrir ? app({"instalar"}) : app({"preparar"});
        ASSERT_EQ(saida.texto, "pronta 2.0\n");
        if (!reabrir) {
            ASSERT_EQ(app({"trocar"}).texto, "agendada\n");
        }

        ASSERT_TRUE(esperar([&] { return !fs::exists(stage()); }));
        EXPECT_EQ(versaoDe(emUso), "2.0");
        EXPECT_TRUE(Assinatura::verificar(emUso));
        if (reabrir) {
            ASSERT_TRUE(esperar([&] { return fs::exists(emUso.parent_path() / "reaberto"); }));
            EXPECT_EQ(FeskTestes::lerArquivo(emUso.parent_path() / "reaberto"), (emUso / "fesk.notch").string());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fs::exists(emUso.parent_path() / "reaberto"));
        }
        EXPECT_EQ(FeskTestes::lerArquivo(mundo / "Apps/vizinho"), "fica");
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(mundo.caminho()))
            nomes.push_back(entrada.path().filename());
        std::sort(nomes.begin(), nomes.end());
        EXPECT_EQ(nomes, (std::vector<std::string>{"Apps", emUso.parent_path().filename()}));
    }
}

TEST_F(AtualizadorNoApp, PalcoQueNaoEMaisNovoEApagadoEmVezDeTrocado) {
    fs::create_directories(stage());
    fs::copy(emUso, stage() / "fesk.notch.app", fs::copy_options::recursive);

    EXPECT_EQ(app({"trocar"}).texto, "nada\n");
    EXPECT_FALSE(fs::exists(stage()));
    EXPECT_EQ(versaoDe(emUso), "1.0");
}

TEST_F(AtualizadorNoApp, ExecutavelForaDeUmPacoteNuncaETrocado) {
    // Run from a folder of loose programs, a swap would delete the whole folder.
    const auto solta = mundo / "bin";
    fs::create_directories(solta);
    fs::copy_file(FESK_APP_DE_TESTE, solta / "fesk.notch");
    std::ofstream(solta / "outro-programa") << "fica";
    fs::create_directories(stage());
    fs::copy(assinado(novoApp("2.0")), stage() / "fesk.notch.app", fs::copy_options::recursive);

    EXPECT_EQ(FeskTestes::executar({(solta / "fesk.notch").string(), "trocar"}).texto,
              "agendada\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(FeskTestes::lerArquivo(solta / "outro-programa"), "fica");
    EXPECT_EQ(versaoDe(stage() / "fesk.notch.app"), "2.0");
}

TEST_F(AtualizadorNoApp, InstalarSemPermissaoNaPastaDoAppMantemOPalco) {
    lancar("2.0");
    // "nobody" must reach the home, the temporary folder and the bundle, but not write beside it.
    for (const fs::path& raiz : {casa.raiz().caminho(), temporaria.caminho(), mundo.caminho()}) {
        fs::permissions(raiz, fs::perms(0777));
        for (const auto& entrada : fs::recursive_directory_iterator(raiz))
            if (!entrada.is_symlink())
                fs::permissions(
                    entrada.path(),
                    fs::perms::others_read | fs::perms::others_exec | fs::perms::others_write,
                    fs::perm_options::add);
    }
    fs::permissions(emUso.parent_path(), fs::perms(0755));

    const auto saida = FeskTestes::semPrivilegios([&] { return app({"instalar"}).texto; });

    EXPECT_EQ(saida,
              "erro: Sem permissão para trocar o app em " + emUso.parent_path().string() + "\n");
    EXPECT_EQ(versaoDe(stage() / "fesk.notch.app"), "2.0");
    EXPECT_EQ(versaoDe(emUso), "1.0");
}

}  // namespace
