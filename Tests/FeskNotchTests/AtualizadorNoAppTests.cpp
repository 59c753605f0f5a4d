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

#include "BytesAleatorios.h"
#include "CasaTemporaria.h"
#include "FeskCore/SHA256.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "FeskNotch/Servicos/AssinaturaDoApp.h"
#include "FeskNotch/Servicos/Atualizador.h"
#include "FeskNotch/Servicos/Disco.h"
#include "FeskNotch/Servicos/Pacote.h"
#include "PastaTemporaria.h"
#include "ProcessoDeTeste.h"
#include "SemPrivilegios.h"
#include "Servidor.h"
#include "ZipDeTeste.h"

namespace {

namespace fs = std::filesystem;
namespace Assinatura = FeskNotch::AssinaturaDoApp;
using FeskTestes::arquivoNoZip;
using FeskTestes::EntradaDoZip;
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

// Names in a folder, sorted.
std::vector<std::string> nomesEm(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(pasta))
        nomes.push_back(entrada.path().filename());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// Writes `megabytes` MiB that do not compress, a piece at a time.
void escreverAleatorio(const fs::path& arquivo, int megabytes) {
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < megabytes; ++i)
        saida << FeskTestes::bytesAleatorios(1 << 20, static_cast<unsigned>(i));
}

// Runs the shell script (its arguments as $1, $2, ...) in a user and mount namespace of its own,
// where it may mount a file system that no other process sees.
FeskTestes::Saida emMontagemPropria(const std::string& script,
                                    const std::vector<std::string>& argumentos) {
    std::vector<std::string> linha{
        "/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c", script, "sh"};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return FeskTestes::executar(linha);
}

// Whether this system lets a test mount a tiny file system of its own.
bool montagemPropriaPossivel() {
    if (!fs::exists("/usr/bin/unshare")) return false;
    PastaTemporaria ponto;
    return emMontagemPropria("mount -t tmpfs -o size=16k tmpfs \"$1\"", {ponto.caminho()}).status ==
           0;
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
        return publicar(FeskTestes::entradasDe(app), nome);
    }

    std::string publicar(const std::vector<EntradaDoZip>& entradas, const std::string& nome) {
        FeskTestes::escreverZip(downloads / nome, entradas);
        return FeskCore::SHA256::arquivo(downloads / nome);
    }

    void manifesto(const Json& conteudo) { downloads.escrever("fesk.notch.json", conteudo.dump()); }

    // Publishes a signed release and its manifest.
    void lancarApp(const fs::path& app) {
        const auto versao = versaoDe(app);
        const auto nome = "fesk.notch-" + versao + ".zip";
        manifesto({{"versao", versao}, {"url", nome}, {"sha256", publicar(assinado(app), nome)}});
    }

    void lancar(const std::string& versao) { lancarApp(novoApp(versao)); }

    // A release of that version holding a file of `megabytes` MiB that do not compress.
    fs::path appGrande(const std::string& versao, int megabytes) {
        const auto app = novoApp(versao);
        escreverAleatorio(app / "lib/grande.bin", megabytes);
        return app;
    }

    FeskTestes::Saida app(const std::vector<std::string>& argumentos) {
        std::vector<std::string> linha{(emUso / "fesk.notch").string()};
        linha.insert(linha.end(), argumentos.begin(), argumentos.end());
        return FeskTestes::executar(linha);
    }

    fs::path stage() const { return casa.cache() / "zuviz.fesk.notch/atualizacao"; }
    fs::path marca() const { return stage() / "completo"; }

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

    struct Caso {
        const char* nome;
        std::function<Json()> publicarCaso;
        std::string saida;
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
         "erro: Endereço da atualização inválido\n"},
        {"archive not found",
         [&] {
             return Json{{"versao", "2.0"}, {"url", "nao-existe.zip"}};
         },
         "erro: Não foi possível baixar a atualização\n"},
        {"wrong checksum",
         [&] {
             publicar(assinado(novoApp("2.0")), "caso.zip");
             return Json{{"versao", "2.0"}, {"url", "caso.zip"}, {"sha256", std::string(64, '0')}};
         },
         "erro: O arquivo da atualização não confere\n"},
        {"truncated archive",
         [&] {
             publicar(assinado(novoApp("2.0")), "caso.zip");
             const auto bytes = FeskTestes::lerArquivo(downloads / "caso.zip");
             std::ofstream(downloads / "caso.zip", std::ios::trunc)
                 << bytes.substr(0, bytes.size() / 2);
             return Json{{"versao", "2.0"}, {"url", servidor.base() + "downloads/caso.zip"}};
         },
         "erro: O arquivo da atualização veio estragado\n"},
        {"entries outside the folder",
         [&] {
             FeskTestes::escreverZip(downloads / "caso.zip",
                                     {arquivoNoZip("../fora.txt", "x"),
                                      arquivoNoZip((mundo / "fora.txt").string(), "x")});
             return Json{{"versao", "2.0"}, {"url", "caso.zip"}};
         },
         "erro: O arquivo da atualização veio estragado\n"},
        {"no app in the archive",
         [&] {
             fs::rename(assinado(novoApp("2.0")), rascunho / "2.0/outro.app");
             return comArquivo(rascunho / "2.0/outro.app");
         },
         "erro: A atualização não tem o app\n"},
        {"file changed after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             std::ofstream(app / "lib/dados.bin") << "trocado";
             return comArquivo(app);
         },
         assinaturaFalha},
        {"file added after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             std::ofstream(app / "lib/extra.so") << "extra";
             return comArquivo(app);
         },
         assinaturaFalha},
        {"folder added after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             fs::create_directory(app / "lib/plugins");
             return comArquivo(app);
         },
         assinaturaFalha},
        {"a compressible bomb beside a signed bundle",
         [&] {
             auto entradas = FeskTestes::entradasDe(assinado(novoApp("2.0")));
             entradas.push_back(FeskTestes::arquivoRepetidoNoZip("fesk.notch.app/lib/bomba",
                                                                 std::string(1 << 20, '\0'), 256));
             return Json{{"versao", "2.0"},
                         {"url", "caso.zip"},
                         {"sha256", publicar(entradas, "caso.zip")}};
         },
         "erro: O arquivo da atualização veio estragado\n"},
        {"file removed after signing",
         [&] {
             const auto app = assinado(novoApp("2.0"));
             fs::remove(app / "lib/dados.bin");
             return comArquivo(app);
         },
         assinaturaFalha},
        {"signed by another key under the same name",
         [&] {
             const auto app = novoApp("2.0");
             Assinatura::assinar(app, Assinatura::gerarChavePrivada(), "Fesk Publicação");
             return comArquivo(app);
         },
         assinaturaFalha},
        {"signed ad hoc",
         [&] {
             const auto app = novoApp("2.0");
             Assinatura::assinar(app, chave, "");
             return comArquivo(app);
         },
         assinaturaFalha},
        {"unsigned", [&] { return comArquivo(novoApp("2.0")); }, assinaturaFalha},
        {"another bundle identifier",
         [&] { return comArquivo(assinado(novoApp("2.0", "zuviz.outro"))); }, assinaturaFalha},
        {"no bundle identifier", [&] { return comArquivo(assinado(novoApp("2.0", std::nullopt))); },
         assinaturaFalha},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const auto& pasta : temporarias())
            fs::remove_all(pasta);
        manifesto(caso.publicarCaso());

        EXPECT_EQ(app({"preparar"}).texto, caso.saida);

        EXPECT_TRUE(temporarias().empty());
        EXPECT_EQ(nomesEm(stage().parent_path()), std::vector<std::string>{"atualizacao"});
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
    EXPECT_TRUE(temporarias().empty());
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
            EXPECT_EQ(FeskTestes::lerArquivo(emUso.parent_path() / "reaberto"),
                      (emUso / "fesk.notch").string());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fs::exists(emUso.parent_path() / "reaberto"));
        }
        EXPECT_EQ(FeskTestes::lerArquivo(mundo / "Apps/vizinho"), "fica");
        EXPECT_EQ(nomesEm(mundo.caminho()),
                  (std::vector<std::string>{"Apps", emUso.parent_path().filename()}));
        // The old bundle, set aside during the swap, is gone.
        auto esperados = std::vector<std::string>{"fesk.notch.app"};
        if (reabrir) esperados.push_back("reaberto");
        EXPECT_EQ(nomesEm(emUso.parent_path()), esperados);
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
    std::ofstream(marca()).close();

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

TEST_F(AtualizadorNoApp, ModosDoArquivoNuncaDeixamOutrosEscreverNoAppPreparado) {
    // A release signed as it should be, zipped with every folder open to all, every file with
    // group and other write, setuid, setgid and sticky, and an entry for the download folder.
    auto entradas = FeskTestes::entradasDe(assinado(novoApp("2.0")));
    for (auto& entrada : entradas) {
        if (entrada.tipo == EntradaDoZip::Tipo::pasta) entrada.modo = 0777;
        if (entrada.tipo == EntradaDoZip::Tipo::arquivo) entrada.modo |= 07022;
    }
    entradas.insert(entradas.begin(), FeskTestes::pastaNoZip("./", 0777));
    manifesto(
        {{"versao", "2.0"}, {"url", "abertos.zip"}, {"sha256", publicar(entradas, "abertos.zip")}});

    ASSERT_EQ(app({"preparar"}).texto, "pronta 2.0\n");

    const auto pronto = stage() / "fesk.notch.app";
    EXPECT_TRUE(Assinatura::verificar(pronto));
    std::vector<fs::path> caminhos{pronto};
    for (const auto& entrada : fs::recursive_directory_iterator(pronto))
        if (!entrada.is_symlink()) caminhos.push_back(entrada.path());
    ASSERT_GE(caminhos.size(), 5u);
    for (const auto& caminho : caminhos) {
        const auto modo = fs::symlink_status(caminho).permissions();
        EXPECT_EQ(static_cast<mode_t>(modo) & FeskNotch::Pacote::bitsProibidos, 0u) << caminho;
    }
    EXPECT_TRUE(temporarias().empty());
}

TEST_F(AtualizadorNoApp, PicoDeMemoriaNaoCresceComOTamanhoDoArquivo) {
    // The peak resident memory of staging an update, in bytes.
    const auto pico = [&](const std::string& versao) -> std::uint64_t {
        const auto saida = app({"preparar", "pico"});
        EXPECT_EQ(saida.texto.rfind("pronta " + versao + "\nVmHWM:", 0), 0u) << saida.texto;
        const auto doisPontos = saida.texto.find(':');
        return doisPontos == std::string::npos
                   ? 0
                   : std::stoull(saida.texto.substr(doisPontos + 1)) * 1024;
    };
    lancarApp(appGrande("2.0", 1));
    const auto comUmMiB = pico("2.0");
    lancarApp(appGrande("3.0", 64));
    const auto tamanho = fs::file_size(downloads / "fesk.notch-3.0.zip");
    ASSERT_GT(tamanho, 64u << 20);

    const auto comGrande = pico("3.0");

    // Held in memory, the archive alone would add its whole size.
    EXPECT_LT(comGrande, comUmMiB + tamanho / 4) << comUmMiB << " / " << comGrande;
    EXPECT_TRUE(Assinatura::verificar(stage() / "fesk.notch.app"));
}

TEST_F(AtualizadorNoApp, CopiaParaOPalcoQueFalhaNoMeioDeixaOPalcoAnterior) {
    if (!montagemPropriaPossivel()) GTEST_SKIP() << "no user and mount namespaces here";
    lancar("1.5");
    ASSERT_EQ(app({"preparar"}).texto, "pronta 1.5\n");
    const auto cacheComPalco = rascunho / "cache";
    fs::rename(stage().parent_path(), cacheComPalco);
    lancarApp(appGrande("2.0", 1));

    // The cache on a file system with room for the staged 1.5 but not for 2.0; the temporary
    // folder on another, so that staging copies.
    const auto depois = rascunho / "depois";
    const auto saida = emMontagemPropria(
        "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 97\n"
        "cp -a \"$2\" \"$1/zuviz.fesk.notch\"\n"
        "\"$3\" preparar\n"
        "cp -a \"$1/zuviz.fesk.notch\" \"$4\"\n",
        {casa.cache(), cacheComPalco, (emUso / "fesk.notch").string(), depois});

    EXPECT_EQ(saida.texto.rfind("falha: ", 0), 0u) << saida.texto;
    EXPECT_EQ(nomesEm(depois), std::vector<std::string>{"atualizacao"});
    EXPECT_EQ(nomesEm(depois / "atualizacao"),
              (std::vector<std::string>{"completo", "fesk.notch.app"}));
    EXPECT_EQ(versaoDe(depois / "atualizacao/fesk.notch.app"), "1.5");
    EXPECT_TRUE(Assinatura::verificar(depois / "atualizacao/fesk.notch.app"));
    EXPECT_TRUE(temporarias().empty());
}

TEST_F(AtualizadorNoApp, TrocaQueNaoCabeDevolveOAppAntigo) {
    if (!montagemPropriaPossivel()) GTEST_SKIP() << "no user and mount namespaces here";
    lancarApp(appGrande("2.0", 4));
    ASSERT_EQ(app({"preparar"}).texto, "pronta 2.0\n");
    const auto copia = rascunho / "1.0";
    fs::create_directories(copia);
    FeskNotch::Disco::copiarArvore(emUso, copia / "fesk.notch.app");
    std::uintmax_t ocupado = 0;
    for (const auto& entrada : fs::recursive_directory_iterator(emUso))
        if (entrada.is_regular_file() && !entrada.is_symlink()) ocupado += entrada.file_size();

    // The running bundle on a file system with 1 MiB to spare: moving the staged 2.0 in fails
    // half-way.
    const auto depois = rascunho / "depois";
    fs::create_directories(depois);
    const auto saida = emMontagemPropria(
        "mount -t tmpfs -o size=$(($5 / 1024 + 1024))k tmpfs \"$1\" || exit 97\n"
        "cp -a \"$2\" \"$1/fesk.notch.app\"\n"
        "\"$1/fesk.notch.app/fesk.notch\" trocar\n"
        "i=0; while [ -e \"$3\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
        "cp -a \"$1/.\" \"$4\"\n",
        {emUso.parent_path(), copia / "fesk.notch.app", stage(), depois, std::to_string(ocupado)});

    EXPECT_EQ(saida.texto, "agendada\n");
    EXPECT_FALSE(fs::exists(stage()));
    EXPECT_EQ(nomesEm(depois), std::vector<std::string>{"fesk.notch.app"});
    EXPECT_EQ(versaoDe(depois / "fesk.notch.app"), "1.0");
    EXPECT_TRUE(Assinatura::verificar(depois / "fesk.notch.app"));
}

TEST_F(AtualizadorNoApp, PalcoIncompletoOuAlteradoNuncaETrocado) {
    struct Caso {
        const char* nome;
        std::function<void()> mudar;
        const char* operacao;
        std::string saida;
    };
    const std::vector<Caso> casos{
        {"no mark of a complete stage", [&] { fs::remove(marca()); }, "trocar", "nada\n"},
        {"file changed after staging",
         [&] { std::ofstream(stage() / "fesk.notch.app/lib/dados.bin") << "trocado"; }, "trocar",
         "nada\n"},
        {"folder added after staging",
         [&] { fs::create_directory(stage() / "fesk.notch.app/lib/plugins"); }, "trocar", "nada\n"},
        {"file changed after staging, then installed",
         [&] { std::ofstream(stage() / "fesk.notch.app/lib/dados.bin") << "trocado"; }, "instalar",
         "erro: A atualização não ficou pronta\n"},
    };
    lancar("2.0");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_EQ(app({"preparar"}).texto, "pronta 2.0\n");
        caso.mudar();

        EXPECT_EQ(app({caso.operacao}).texto, caso.saida);

        EXPECT_FALSE(fs::exists(stage()));
        EXPECT_EQ(versaoDe(emUso), "1.0");
        EXPECT_TRUE(Assinatura::verificar(emUso));
    }
}

TEST_F(AtualizadorNoApp, TrocaSoInstalaPalcoMarcadoCompleto) {
    lancar("2.0");
    ASSERT_EQ(app({"preparar"}).texto, "pronta 2.0\n");
    const auto sinal = rascunho / "esperando";
    std::ofstream(sinal).close();

    // The application arranges the swap and waits; meanwhile the stage loses its mark.
    FeskTestes::Saida saida;
    std::thread processo([&] { saida = app({"trocar", "esperar", sinal.string()}); });
    const bool agendou = esperar([&] { return fs::exists(fs::path(sinal).concat(".agendada")); });
    if (agendou) fs::remove(marca());
    fs::remove(sinal);
    processo.join();
    ASSERT_TRUE(agendou);
    EXPECT_EQ(saida.texto, "agendada\n");

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(versaoDe(emUso), "1.0");
    EXPECT_EQ(versaoDe(stage() / "fesk.notch.app"), "2.0");
}

}  // namespace
