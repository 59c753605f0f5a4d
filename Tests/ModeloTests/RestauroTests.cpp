// Restores from fesk-drive-local into new folders, their rows and their ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EspacoDeMontagem.h"
#include "FeskCore/Restauro.h"
#include "ModeloNoServico.h"
#include "PastaTemporaria.h"
#include "Retencao.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
namespace fs = std::filesystem;
using FeskCore::DriveAPI;
using Notificacao = std::pair<std::string, std::string>;

namespace {

std::string conteudoDe(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::stringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// Every file below `pasta`, relative and sorted.
std::vector<std::string> arquivos(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
        if (entrada.is_regular_file()) nomes.push_back(entrada.path().lexically_relative(pasta));
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

class Restauro : public FeskTestes::ModeloNoServico {
protected:
    // A backup on the service holding `conteudos` by path; its size as the list reports it.
    DriveAPI::Backup backup(const std::string& nome,
                            const std::map<std::string, std::string>& conteudos) {
        DriveAPI::Backup linha;
        linha.id = servico->criarPasta(nome);
        linha.name = nome;
        linha.size = 999;
        linha.files = static_cast<std::int64_t>(conteudos.size());
        for (const auto& [caminho, conteudo] : conteudos)
            servico->guardar(linha.id, caminho, conteudo);
        return linha;
    }

    const Restauracao* linha(const std::string& nome) const {
        for (const auto& r : modelo.restauros())
            if (r.nome == nome) return &r;
        return nullptr;
    }
    void esperarFim(const std::string& nome) {
        processarAte([&] { return linha(nome) && linha(nome)->terminou; });
    }

    fs::path downloads() const { return casa.casa() / "Downloads"; }
};

TEST_F(Restauro, SelectedBackupGoesIntoANewFolderInDownloads) {
    const std::map<std::string, std::string> conteudos = {
        {"a.txt", "alfa"}, {"fotos/b.jpg", "bravo!"}, {"fotos/2023/c.jpg", "charlie"}};
    const auto praia = backup("Praia/2023: julho", conteudos);
    modelo.resultados({praia});
    modelo.selecionado(praia.id);
    ASSERT_EQ(modelo.pastaRestauroURL(), downloads());

    modelo.baixarSelecionado();

    const fs::path destino = downloads() / "Praia-2023- julho";
    ASSERT_EQ(falso.revelador.revelados, std::vector<fs::path>{destino});
    ASSERT_EQ(modelo.restauros().size(), 1u);
    EXPECT_EQ(modelo.restauros()[0].total, 999) << "the backup's size until the list arrives";
    EXPECT_EQ(modelo.restauros()[0].destino, destino);
    EXPECT_TRUE(modelo.restaurando());

    esperarFim(praia.name);
    const auto& fim = modelo.restauros()[0];
    EXPECT_FALSE(fim.falha);
    EXPECT_EQ(fim.total, 4 + 6 + 7) << "the sum of the listed files";
    EXPECT_EQ(fim.feito, fim.total);
    EXPECT_EQ(modelo.aviso(), "Restaurado");
    EXPECT_EQ(arquivos(destino),
              (std::vector<std::string>{"a.txt", "fotos/2023/c.jpg", "fotos/b.jpg"}));
    for (const auto& [caminho, conteudo] : conteudos)
        EXPECT_EQ(conteudoDe(destino / caminho), conteudo) << caminho;

    falso.agenda.avancar(5.999);
    EXPECT_EQ(modelo.restauros().size(), 1u);
    falso.agenda.avancar(0.001);
    EXPECT_TRUE(modelo.restauros().empty()) << "gone 6 s after its end";
}

TEST_F(Restauro, ChosenFolderAndSubFolderRowListOnlyThatPrefix) {
    const auto praia = backup("Praia", {{"a.txt", "alfa"}, {"fotos/b.jpg", "bravo"}});
    const fs::path escolhida = casa.casa() / "Restaurados";
    fs::create_directories(escolhida);
    falso.perguntas.pasta = escolhida;
    modelo.escolherPastaRestauro();
    EXPECT_EQ(falso.perguntas.mensagens,
              std::vector<std::string>{"Onde o fesk.notch grava os backups restaurados"});
    EXPECT_EQ(modelo.opcoes().pastaRestauro, escolhida.string());
    EXPECT_EQ(modelo.pastaRestauroURL(), escolhida);

    DriveAPI::Backup sub;
    sub.id = praia.id + ":fotos";
    sub.name = "fotos";
    sub.size = 5;
    sub.files = 1;
    sub.folderId = praia.id;
    sub.prefix = "fotos/";
    sub.parent = "Praia";
    modelo.resultados({praia, sub});
    modelo.selecionado(sub.id);
    modelo.baixarSelecionado();
    esperarFim("fotos");
    EXPECT_FALSE(modelo.restauros()[0].falha);
    EXPECT_EQ(arquivos(escolhida / "fotos"), std::vector<std::string>{"fotos/b.jpg"});

    falso.perguntas.pasta.reset();
    modelo.escolherPastaRestauro();
    EXPECT_EQ(modelo.opcoes().pastaRestauro, escolhida.string()) << "a cancel changes nothing";
    fs::remove_all(escolhida);
    EXPECT_EQ(modelo.pastaRestauroURL(), downloads()) << "a chosen folder that went away";
}

TEST_F(Restauro, FilesGivenUpAreCountedByWhatWentWrongAndLogged) {
    const std::map<std::string, std::string> tres = {
        {"a.txt", "alfa"}, {"b.txt", "bravo"}, {"c.txt", "charlie"}};
    struct Caso {
        const char* nome;
        std::optional<DriveLocal::Falha> falha;
        std::map<std::string, std::string> conteudos;
        std::string texto;
    };
    const std::vector<Caso> casos{
        {"one mismatch",
         DriveLocal::Falha{.rota = "get", .vezes = 0, .corromper = true},
         {{"a.txt", "alfa"}},
         "1 arquivo não bateu com o código"},
        {"three mismatches", DriveLocal::Falha{.rota = "get", .vezes = 0, .corromper = true}, tres,
         "3 arquivos não bateram com o código"},
        {"404", DriveLocal::Falha{.rota = "get", .vezes = 0, .status = 404}, tres,
         "3 arquivos não estão mais no fesk.drive"},
        {"one 404",
         DriveLocal::Falha{.rota = "get", .vezes = 0, .status = 404},
         {{"a.txt", "alfa"}},
         "1 arquivo não está mais no fesk.drive"},
        {"connections dropped", DriveLocal::Falha{.rota = "get", .vezes = 0, .derrubar = true},
         tres, "3 arquivos não baixaram por falha de rede"},
        // A stored path with no name left is never downloaded.
        {"a mismatch and a path with no name",
         DriveLocal::Falha{.rota = "get", .vezes = 0, .corromper = true},
         {{"a.txt", "alfa"}, {"/./..", "nada"}},
         "1 arquivo não bateu com o código, 1 arquivo não foi restaurado"},
    };
    auto opcoes = modelo.opcoes();
    opcoes.avisarAoTerminar = true;
    modelo.opcoes(opcoes);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        if (caso.falha) servico->programar(*caso.falha);
        const auto antes = FeskTestes::registro();
        const auto copia = backup(caso.nome, caso.conteudos);
        modelo.aviso(std::nullopt);

        modelo.restaurar(copia, casa.casa() / copia.name);
        esperarFim(copia.name);

        EXPECT_EQ(linha(copia.name)->falha, caso.texto);
        const auto log = FeskTestes::registro();
        ASSERT_EQ(log.substr(0, antes.size()), antes);
        const auto novo = log.substr(antes.size());
        EXPECT_EQ(std::count(novo.begin(), novo.end(), '\n'), 1) << novo;
        EXPECT_TRUE(novo.ends_with("] restauro falhou: " + caso.texto + "\n")) << novo;
        EXPECT_EQ(modelo.aviso(), "Não deu para restaurar") << "never \"Restaurado\"";
        EXPECT_TRUE(modelo.avisoDeFalha());
        ASSERT_FALSE(falso.notificacoes.postadas.empty());
        EXPECT_EQ(falso.notificacoes.postadas.back(),
                  (Notificacao{"Não deu para restaurar", copia.name + ": " + caso.texto}));
    }
    EXPECT_EQ(falso.notificacoes.postadas.size(), casos.size());
}

// A full disk, a disk that turns read-only, and a restore folder the system will not make, on
// small file systems of the test's own. The test runs itself again in a user and mount
// namespace, where it may mount.
TEST_F(Restauro, AFullOrReadOnlyDiskStopsTheRestoreAtOnceAndAFolderThatCannotBeMadeSaysSo) {
    const std::string nomeDoTeste =
        "Restauro.AFullOrReadOnlyDiskStopsTheRestoreAtOnceAndAFolderThatCannotBeMadeSaysSo";
    const char* lugar = std::getenv("FESK_MONTAGENS_EM");
    if (!lugar) {
        if (!FeskTestes::EspacoDeMontagem::permitido())
            GTEST_SKIP() << "user namespaces are not allowed here: no full disk to restore into";
        FeskTestes::PastaTemporaria pasta;
        EXPECT_EQ(FeskTestes::EspacoDeMontagem::rodar(
                      nomeDoTeste, {{"FESK_MONTAGENS_EM", pasta.caminho().string()}}),
                  0);
        return;
    }
    const fs::path montagens(lugar);
    const auto montar = [&](const std::string& nome, const std::string& opcoes) {
        fs::create_directory(montagens / nome);
        const auto linha =
            "mount -t tmpfs -o " + opcoes + " tmpfs '" + (montagens / nome).string() + "'";
        return std::system(linha.c_str()) == 0;
    };
    // Sixteen pages: room for a part of the backup below.
    ASSERT_TRUE(montar("cheio", "size=64k"));
    ASSERT_TRUE(montar("vira-leitura", "size=64k"));
    ASSERT_TRUE(montar("leitura", "ro"));
    ASSERT_TRUE(montar("sem-inodes", "size=64k,nr_inodes=1"));
    auto opcoes = modelo.opcoes();
    opcoes.avisarAoTerminar = true;
    modelo.opcoes(opcoes);

    std::map<std::string, std::string> quarenta;
    for (int i = 0; i < 40; ++i)
        quarenta["f" + std::to_string(100 + i) + ".bin"] = std::string(3000, 'a' + i % 26);
    const auto fotos = backup("Fotos", quarenta);
    modelo.restaurar(fotos, montagens / "cheio" / "Fotos");
    esperarFim("Fotos");

    const auto restaurados = arquivos(montagens / "cheio" / "Fotos");
    const auto quantos = restaurados.size();
    EXPECT_GT(quantos, 0u);
    EXPECT_LT(quantos, 17u);
    const std::string texto = std::to_string(40 - quantos) + " arquivos não couberam no disco; " +
                              std::to_string(quantos) + " restaurados";
    EXPECT_EQ(linha("Fotos")->falha, texto);
    for (const auto& nome : restaurados)
        EXPECT_EQ(conteudoDe(montagens / "cheio" / "Fotos" / nome), quarenta.at(nome)) << nome;
    EXPECT_NE(FeskTestes::registro().find("] restauro falhou: " + texto + "\n"), std::string::npos)
        << FeskTestes::registro();
    EXPECT_TRUE(tempo->esperas().empty()) << "no file waited to be tried again";
    const auto gets = servico->pedidos("get");
    EXPECT_LE(gets.size(), quantos + FeskCore::Restauro::arquivosJuntos)
        << "each file fetched at most once, none after the disk filled";
    EXPECT_EQ(modelo.aviso(), "Não deu para restaurar");
    EXPECT_TRUE(modelo.avisoDeFalha());
    ASSERT_FALSE(falso.notificacoes.postadas.empty());
    EXPECT_EQ(falso.notificacoes.postadas.back(),
              (Notificacao{"Não deu para restaurar", "Fotos: " + texto}));

    // The disk turns read-only while the list is on its way: no file is fetched.
    const auto praia = backup("Praia", {{"a.txt", "alfa"}, {"b.txt", "bravo"}, {"c.txt", "c"}});
    const auto viraLeitura = montagens / "vira-leitura";
    servico->limparFalhas();
    servico->programar({.rota = "step:download", .aoChegar = [viraLeitura] {
                            const auto linha = "mount -o remount,ro '" + viraLeitura.string() + "'";
                            EXPECT_EQ(std::system(linha.c_str()), 0);
                        }});
    servico->limparPedidos();
    // Made beforehand, as a restore's folder is.
    fs::create_directory(viraLeitura / "Praia");
    modelo.restaurar(praia, viraLeitura / "Praia");
    esperarFim("Praia");
    EXPECT_EQ(linha("Praia")->falha,
              "3 arquivos não foram gravados no disco só de leitura; nenhum restaurado");
    EXPECT_TRUE(servico->pedidos("get").empty());
    EXPECT_TRUE(tempo->esperas().empty());
    EXPECT_EQ(falso.notificacoes.postadas.back().second,
              "Praia: 3 arquivos não foram gravados no disco só de leitura; nenhum restaurado");
    falso.agenda.avancar(6);
    ASSERT_TRUE(modelo.restauros().empty());

    struct Caso {
        const char* pasta;
        std::string texto;
        std::string erro;
    };
    const Caso casos[] = {
        {"leitura", "disco só de leitura", std::strerror(EROFS)},
        {"sem-inodes", "disco cheio", std::strerror(ENOSPC)},
    };
    modelo.resultados({praia});
    modelo.selecionado(praia.id);
    servico->limparPedidos();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pasta);
        falso.perguntas.pasta = montagens / caso.pasta;
        modelo.escolherPastaRestauro();
        ASSERT_EQ(modelo.pastaRestauroURL(), montagens / caso.pasta);
        modelo.aviso(std::nullopt);

        modelo.baixarSelecionado();

        ASSERT_TRUE(linha("Praia"));
        EXPECT_TRUE(linha("Praia")->terminou);
        EXPECT_EQ(linha("Praia")->falha, caso.texto);
        EXPECT_EQ(modelo.aviso(), "Não deu para restaurar");
        EXPECT_TRUE(modelo.avisoDeFalha());
        EXPECT_EQ(falso.notificacoes.postadas.back(),
                  (Notificacao{"Não deu para restaurar", "Praia: " + caso.texto}));
        const auto lugarDaPasta = (montagens / caso.pasta / "Praia").string();
        EXPECT_NE(FeskTestes::registro().find("] restauro falhou: " + caso.texto + " (" +
                                              lugarDaPasta + ": " + caso.erro + ")\n"),
                  std::string::npos)
            << FeskTestes::registro();
        EXPECT_TRUE(falso.revelador.revelados.empty()) << "no folder to reveal";
        falso.agenda.avancar(6);
        EXPECT_FALSE(linha("Praia")) << "the row goes as any finished restore's";
    }
    EXPECT_TRUE(servico->pedidos("step:download").empty()) << "nothing was listed";
}

TEST_F(Restauro, FailedListingEndsTheRowWithItsTextAndOneLogLine) {
    const auto praia = backup("Praia", {{"a.txt", "alfa"}});
    servico->programar(
        {.rota = "step:download", .status = 404, .corpo = R"({"error": "Backup sumiu"})"});
    modelo.restaurar(praia, casa.casa() / "Praia");
    esperarFim("Praia");
    EXPECT_EQ(linha("Praia")->falha, "Backup sumiu");
    EXPECT_EQ(modelo.aviso(), "Não deu para restaurar");
    EXPECT_TRUE(falso.notificacoes.postadas.empty()) << "notifications are off";
    const auto log = FeskTestes::registro();
    EXPECT_NE(log.find("restauro falhou: Backup sumiu\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(log.find(chave), std::string::npos);
}

// The service gone: the row has the client's own words, the log the HTTP client's as well.
TEST_F(Restauro, AListingThatFindsNoServiceSaysSoInPortugueseAndLogsTheDetail) {
    const auto praia = backup("Praia", {{"a.txt", "alfa"}});
    servico->programar({.rota = "step:download", .vezes = 0, .derrubar = true});
    modelo.restaurar(praia, casa.casa() / "Praia");
    esperarFim("Praia");
    EXPECT_EQ(linha("Praia")->falha, "Sem conexão com o fesk.drive");
    EXPECT_EQ(tempo->esperas(), (std::vector<double>{2, 4, 6})) << "the transport's retries";
    const auto log = FeskTestes::registro();
    const std::string comeco = "] restauro falhou: Sem conexão com o fesk.drive (";
    const auto onde = log.find(comeco);
    ASSERT_NE(onde, std::string::npos) << log;
    EXPECT_GT(log.find(")\n", onde), onde + comeco.size()) << "the HTTP client's words: " << log;
}

TEST_F(Restauro, TwoRestoresRunTogetherAndEachRowLeavesSixSecondsAfterItsEnd) {
    const auto a = backup("A", {{"a.txt", "alfa"}});
    const auto b = backup("B", {{"b.txt", "bravo"}});
    // The service holds A's one file and B's listing (the second), so both run at once and A
    // ends first.
    FeskTestes::Retencao arquivoDeA(*servico, "get");
    FeskTestes::Retencao listagemDeB(*servico, "step:download", 2);
    modelo.restaurar(a, casa.casa() / "A");
    processarAte([&] { return linha("A")->total != a.size; });
    modelo.restaurar(b, casa.casa() / "B");
    processarAte([&] { return arquivoDeA.segurados() == 1 && listagemDeB.segurados() == 1; });
    ASSERT_EQ(modelo.restauros().size(), 2u);
    EXPECT_TRUE(!linha("A")->terminou && !linha("B")->terminou);

    arquivoDeA.soltar();
    esperarFim("A");
    EXPECT_FALSE(linha("A")->falha);
    ASSERT_FALSE(linha("B")->terminou);
    falso.agenda.avancar(2);
    listagemDeB.soltar();
    esperarFim("B");
    EXPECT_FALSE(linha("B")->falha);
    falso.agenda.avancar(4);
    EXPECT_FALSE(linha("A"));
    ASSERT_TRUE(linha("B"));
    falso.agenda.avancar(2);
    EXPECT_TRUE(modelo.restauros().empty());
}

TEST_F(Restauro, WithoutAKeyNothingStartsButTheEmptyFolderIsRevealed) {
    const auto praia = backup("Praia", {{"a.txt", "alfa"}});
    Ajustes::chave(std::nullopt);
    modelo.resultados({praia});
    modelo.selecionado(praia.id);
    modelo.baixarSelecionado();
    EXPECT_TRUE(modelo.restauros().empty());
    ASSERT_EQ(falso.revelador.revelados, std::vector<fs::path>{downloads() / "Praia"});
    EXPECT_TRUE(fs::is_empty(downloads() / "Praia"));
}

TEST(CriarPasta, TakenNamesNumbersAndUnsafeCharacters) {
    FeskTestes::PastaTemporaria pasta;
    fs::create_directory(pasta / "Praia");
    fs::create_directory(pasta / "Praia 2");
    fs::create_symlink(pasta / "nada", pasta / "Elo");
    std::ofstream(pasta / "Arquivo") << "x";
    const std::string longo(300, 'a');
    // 255 bytes, taken: with " 2" it must be cut, and the cut falls inside the two-byte "é".
    const std::string acentuado = std::string(252, 'a') + "éz";
    fs::create_directory(pasta / acentuado);
    struct Caso {
        std::string nome;
        std::string criada;
    };
    const Caso casos[] = {
        {"Praia", "Praia 3"},
        {"Elo", "Elo 2"},
        {"Arquivo", "Arquivo 2"},
        {"a/b:c", "a-b-c"},
        {"..", ".. 2"},
        {"", " 2"},
        {std::string("x\ny\tz") + '\0' + "w\x7f", "x-y-z-w-"},
        {longo, std::string(255, 'a')},
        {acentuado, std::string(252, 'a') + " 2"},
    };
    for (const auto& caso : casos) {
        const auto criada = Modelo::criarPasta(caso.nome, pasta.caminho());
        EXPECT_EQ(criada, pasta / caso.criada);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(criada))) << caso.criada;
    }
    EXPECT_TRUE(fs::is_symlink(pasta / "Elo")) << "the dangling link stays";
    EXPECT_EQ(Modelo::criarPasta("Nova", pasta / "x" / "y"), pasta / "x" / "y" / "Nova")
        << "the parent is made on the way";
    std::ofstream(pasta / "bloqueio") << "x";
    EXPECT_THROW(Modelo::criarPasta("Nova", pasta / "bloqueio"), fs::filesystem_error);
}

}  // namespace
