#include <QDir>
#include <atomic>
#include <filesystem>
#include <sstream>

#include "ComControlador.h"
#include "FeskNotch/App/Argumentos.h"
#include "FeskNotch/Modelo/CaminhoLocal.h"

using namespace FeskNotch;

namespace {

class Partida : public FeskTestes::ComControlador {};

TEST_F(Partida, TheServerFromTheCommandLineFollowsTheAccountRule) {
    struct Caso {
        const char* dado;
        std::string guardado;
    };
    const Caso casos[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"servidor.exemplo/", "https://servidor.exemplo"},
        {"http://servidor.exemplo", "http://127.0.0.1:9"},
        {"http://127.evil.example", "http://127.0.0.1:9"},
        {"https://user:senha@servidor.exemplo", "http://127.0.0.1:9"},
        {"", "http://127.0.0.1:9"},
    };
    for (const auto& caso : casos) {
        Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:9");
        Argumentos argumentos;
        argumentos.servidor = caso.dado;
        argumentos.chave = "fsk_dada";
        iniciar(argumentos);
        EXPECT_EQ(Ajustes::servidor(), caso.guardado) << caso.dado;
        EXPECT_EQ(Ajustes::chave(), "fsk_dada");
        EXPECT_TRUE(modelo().temChave());
        EXPECT_EQ(modelo().tela(), Tela::recolhido);
        controlador.reset();
    }
}

TEST_F(Partida, ARefusedServerIsOneLineWithItsControlCharactersEscaped) {
    const std::string recusa =
        "fesk.notch: endereço do servidor recusado (use https, ou http só "
        "nesta máquina, sem usuário e senha): ";
    struct Caso {
        std::string dado;
        std::string linha;
    };
    const Caso casos[] = {
        {"http://localhost:8080", ""},
        {"http://127.evil.example", recusa + "http://127.evil.example\n"},
        {"http://user@127.0.0.1", recusa + "http://user@127.0.0.1\n"},
        // The password is not repeated; an "@" in the path is no user information.
        {"https://user:s3gr3d0@drive.exemplo/a@b", recusa + "https://user:***@drive.exemplo/a@b\n"},
        {"user:s3gr3d0@drive.exemplo", recusa + "user:***@drive.exemplo\n"},
        {"http://x\x1b]0;dono\x07\x1b[2J\r\n",
         recusa + "http://x\\x1b]0;dono\\x07\\x1b[2J\\x0d\\x0a\n"},
    };
    for (const auto& caso : casos) {
        Ajustes::padrao().definirTexto("servidor", "http://127.0.0.1:9");
        std::ostringstream erros;
        Controlador::guardarServidor(caso.dado, erros);
        EXPECT_EQ(erros.str(), caso.linha);
        EXPECT_EQ(Ajustes::servidor(), caso.linha.empty() ? caso.dado : "http://127.0.0.1:9");
    }
}

TEST_F(Partida, InstallNowWaitsForTheStartCheck) {
    std::atomic<int> instalados = 0;
    falso.atualizacoes.aoProcurar = [] {
        return Atualizador::Versao{"99.0", "fesk.notch-99.0.zip", {}, {}};
    };
    falso.atualizacoes.aoInstalar = [&](const auto&) { ++instalados; };
    Ajustes::chave("fsk_teste");
    Argumentos argumentos;
    argumentos.atualizarAgora = true;
    iniciar(argumentos);
    FeskTestes::processarAte([&] { return instalados == 1; }, 10000);
    FeskTestes::processarAte([&] { return falso.encerramentos == 1; }, 10000);
}

TEST(Argumentos, FirstOccurrenceFilesAndTheKeyLeavesTheArgumentMemory) {
    std::string textos[] = {
        "fesk.notch", "--chave",           "fsk_segredo", "--servidor",     "a",
        "pasta",      "--servidor",        "b",           "--desconhecida", "--chave",
        "fsk_2",      "file:///tmp/x%20y", "--limpos",    "--retratos"};
    std::vector<char*> argv;
    for (auto& t : textos)
        argv.push_back(t.data());
    std::istringstream entrada;
    const auto lidos = Argumentos::ler(static_cast<int>(argv.size()), argv.data(), entrada);
    EXPECT_EQ(lidos.chave, "fsk_segredo");
    EXPECT_EQ(lidos.servidor, "a");
    EXPECT_TRUE(lidos.limpos);
    EXPECT_TRUE(lidos.retratosPresente);
    EXPECT_FALSE(lidos.retratos);
    EXPECT_EQ(lidos.arquivos, (std::vector<std::string>{"pasta", "file:///tmp/x%20y"}));
    EXPECT_EQ(textos[2], std::string(11, 'x'));
    EXPECT_EQ(textos[10], std::string(5, 'x'));
    const auto urls = lidos.urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(QDir::current().absoluteFilePath("pasta")));
    EXPECT_EQ(urls[1].toLocalFile(), "/tmp/x y");

    std::string menos[] = {"fesk.notch", "--chave", "-"};
    std::vector<char*> argv2;
    for (auto& t : menos)
        argv2.push_back(t.data());
    std::istringstream chave("fsk_da_entrada\nresto\n");
    EXPECT_EQ(Argumentos::ler(3, argv2.data(), chave).chave, "fsk_da_entrada");
}

TEST(Argumentos, PathsReachTheModelAsTheirBytes) {
    Argumentos lidos;
    lidos.arquivos = {"/tmp/Pasta\xff\xfe", "relativa\xff", "file:///tmp/caf%C3%A9"};
    const auto urls = lidos.urls();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(CaminhoLocal::deUrl(urls[0]), "/tmp/Pasta\xff\xfe");
    EXPECT_EQ(CaminhoLocal::deUrl(urls[1]), std::filesystem::current_path() / "relativa\xff");
    EXPECT_EQ(CaminhoLocal::deUrl(urls[2]), "/tmp/caf\xc3\xa9");
}

// What the start-up takes from a reading, in one line: the values, then the options present
// ("sem-troca": "--retratos" appears, so a staged update is not swapped in at launch).
std::string resumo(const Argumentos& lidos) {
    std::vector<std::string> partes;
    if (lidos.servidor) partes.push_back("servidor=" + *lidos.servidor);
    if (lidos.chave) partes.push_back("chave=" + *lidos.chave);
    if (lidos.retratos) partes.push_back("retratos=" + *lidos.retratos);
    if (lidos.limpos) partes.emplace_back("limpos");
    if (lidos.atualizarAgora) partes.emplace_back("atualizar-agora");
    if (lidos.retratosPresente) partes.emplace_back("sem-troca");
    std::string texto;
    for (const auto& parte : partes)
        texto += (texto.empty() ? "" : " ") + parte;
    return texto;
}

// Reads `textos` as the arguments after the program's path, in place (a key is wiped there).
Argumentos lerEm(std::vector<std::string>& textos, const std::string& entrada = "") {
    std::string programa = "fesk.notch";
    std::vector<char*> argv{programa.data()};
    for (auto& t : textos)
        argv.push_back(t.data());
    std::istringstream lida(entrada);
    return Argumentos::ler(static_cast<int>(argv.size()), argv.data(), lida);
}

Argumentos lerDe(std::vector<std::string> textos, const std::string& entrada = "") {
    return lerEm(textos, entrada);
}

TEST(Argumentos, EachOptionIsFoundOnItsOwnAndTakesTheArgumentAfterIt) {
    struct Caso {
        std::vector<std::string> argv;
        std::string lido;
    };
    const Caso casos[] = {
        {{}, ""},
        {{"--servidor"}, ""},
        {{"--chave"}, ""},
        {{"--retratos"}, "sem-troca"},
        {{"--retratos", "fotos", "--limpos"}, "retratos=fotos limpos sem-troca"},
        {{"--limpos", "--retratos", "fotos"}, "retratos=fotos limpos sem-troca"},
        {{"--retratos", "a", "--retratos", "b"}, "retratos=a sem-troca"},
        {{"--retratos", "--limpos"}, "retratos=--limpos limpos sem-troca"},
        {{"--servidor", "--atualizar-agora"}, "servidor=--atualizar-agora atualizar-agora"},
        {{"--servidor", "--retratos"}, "servidor=--retratos sem-troca"},
        {{"--chave", "--servidor", "https://x"}, "servidor=https://x chave=--servidor"},
        {{"--servidor", "--chave", "fsk_k"}, "servidor=--chave chave=fsk_k"},
        {{"--servidor", "a", "--servidor", "b", "--chave", "k1", "--chave", "k2"},
         "servidor=a chave=k1"},
        {{"--servidor", "não é um endereço"}, "servidor=não é um endereço"},
        {{"pasta", "--atualizar-agora"}, "atualizar-agora"},
        {{"--SERVIDOR", "a", "--servidor=b", "--limpos=1", "-retratos", "c"}, ""},
    };
    for (const auto& caso : casos) {
        std::string linha;
        for (const auto& t : caso.argv)
            linha += t + " ";
        EXPECT_EQ(resumo(lerDe(caso.argv)), caso.lido) << linha;
    }
}

TEST(Argumentos, AKeyFromTheStandardInputIsItsFirstLineThatIsNotBlank) {
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {"fsk_da_entrada\nresto\n", "fsk_da_entrada"},
        {"\n \t\r\nfsk_depois\n", "fsk_depois"},
        {"fsk_sem_fim_de_linha", "fsk_sem_fim_de_linha"},
        {"", std::nullopt},
        {" \n\n\t\r\n", std::nullopt},
    };
    for (const auto& [entrada, chave] : casos)
        EXPECT_EQ(lerDe({"--chave", "-"}, entrada).chave, chave) << entrada;
}

TEST(Argumentos, EveryKeyTypedOnTheCommandLineIsWipedEvenOneThatLooksLikeAnOption) {
    std::vector<std::string> textos{"--chave", "--chave", "fsk_segredo", "pasta"};
    const auto lidos = lerEm(textos);
    EXPECT_EQ(lidos.chave, "--chave");
    EXPECT_EQ(textos[2], std::string(11, 'x'));
    EXPECT_EQ(lidos.arquivos, std::vector<std::string>{"pasta"});
}

}  // namespace
