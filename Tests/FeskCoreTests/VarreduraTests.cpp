#include "FeskCore/Varredura.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Caminhos.h"
#include "PastaTemporaria.h"
#include "SemPrivilegios.h"

using namespace FeskCore;
using FeskTestes::caminhos;
namespace fs = std::filesystem;

namespace {

using Contagens = std::map<std::string, int>;

void definirModificacao(const fs::path& item, double segundos) {
    const auto inteiros = static_cast<time_t>(segundos);
    const timespec tempos[2] = {
        {inteiros, 0},
        {inteiros, static_cast<long>((segundos - static_cast<double>(inteiros)) * 1e9)}};
    if (utimensat(AT_FDCWD, item.c_str(), tempos, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat falhou");
}

void criarPipe(const fs::path& item) {
    if (mkfifo(item.c_str(), 0644) != 0) throw std::runtime_error("mkfifo falhou");
}

void criarSocket(const fs::path& item) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::strncpy(endereco.sun_path, item.c_str(), sizeof endereco.sun_path - 1);
    const bool ligado = bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0;
    close(fd);
    if (!ligado) throw std::runtime_error("bind falhou");
}

// Local noon and local midnight of a calendar day.
time_t horaLocal(int ano, int mes, int dia, int hora) {
    std::tm partes{};
    partes.tm_year = ano - 1900;
    partes.tm_mon = mes - 1;
    partes.tm_mday = dia;
    partes.tm_hour = hora;
    partes.tm_isdst = -1;
    return std::mktime(&partes);
}

std::chrono::system_clock::time_point meiaNoite(int ano, int mes, int dia) {
    return std::chrono::system_clock::from_time_t(horaLocal(ano, mes, dia, 0));
}

// One line per record, unreadable path and count, so a child process can send a scan back.
std::string descrever(const Varredura::Exame& exame) {
    std::ostringstream texto;
    for (const auto& arquivo : exame.arquivos)
        texto << "arquivo " << arquivo.caminho << "\n";
    auto ilegiveis = exame.ilegiveis;
    std::sort(ilegiveis.begin(), ilegiveis.end());
    for (const auto& caminho : ilegiveis)
        texto << "ilegivel " << caminho << "\n";
    for (const auto& [motivo, quantos] : exame.pulados)
        texto << "pulado " << motivo << "=" << quantos << "\n";
    return texto.str();
}

}  // namespace

TEST(Varredura, OrdenaRawPrimeiroVideosPorUltimoComoONavegadorDeArquivos) {
    const auto registros = [](const std::vector<std::string>& nomes) {
        std::vector<ArquivoLocal> resultado;
        for (std::size_t i = 0; i < nomes.size(); ++i)
            resultado.push_back({"/origem/" + std::to_string(i), nomes[i], 0, std::nullopt});
        return resultado;
    };
    struct Caso {
        std::vector<std::string> entrada, saida;
    };
    const Caso casos[]{
        {{"b.CR3", "a.mov", "c.jpg", "IMG_10.jpg", "IMG_2.jpg"},
         {"b.CR3", "c.jpg", "IMG_2.jpg", "IMG_10.jpg", "a.mov"}},
        {{"z/9.MP4", "a.arw", "Z.txt", "a/10.txt", "a/9.txt", "B.NEF"},
         {"a.arw", "B.NEF", "a/9.txt", "a/10.txt", "Z.txt", "z/9.MP4"}},
        {{"foto.jpg", "foto 2.jpg", "Foto 10.jpg", "foto 3.jpg"},
         {"foto 2.jpg", "foto 3.jpg", "Foto 10.jpg", "foto.jpg"}},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(caminhos(Varredura::ordenar(registros(caso.entrada))), caso.saida);

    // Names that differ only in letter case compare equal and keep their input order.
    const auto iguais = registros({"b.jpg", "A.jpg", "a.jpg", "a.CR2", "A.JPG"});
    const auto ordenados = Varredura::ordenar(iguais);
    EXPECT_EQ(ordenados,
              (std::vector<ArquivoLocal>{iguais[3], iguais[1], iguais[2], iguais[4], iguais[0]}));
}

TEST(Varredura, ExaminaUmaArvoreReal) {
    FeskTestes::PastaTemporaria temporaria;
    const auto raiz = temporaria / "cartao";
    const auto cr3 = temporaria.escrever("cartao/DCIM/100CANON/IMG_0002.CR3", "raw");
    definirModificacao(cr3, 1700000000.25);
    for (const char* nome : {"DCIM/100CANON/IMG_0002.JPG", "DCIM/100CANON/clip.LRV",
                             "DCIM/100CANON/clip.THM", "DCIM/100CANON/clip.MP4", "thumbs.db",
                             ".env", ".gitignore", "Programa.app/Contents/MacOS/programa"})
        temporaria.escrever(fs::path("cartao") / nome, "x");
    // Junk: never listed, counted or walked (what lies inside would be counted otherwise).
    for (const char* nome :
         {".DS_Store", "._IMG_0001.JPG", "Thumbs.db", "DCIM/desktop.ini", "$RECYCLE.BIN/lixo.txt",
          ".Spotlight-V100/Store-V2/store.db", "System Volume Information/IndexerVolumeGuid"})
        temporaria.escrever(fs::path("cartao") / nome, "x");
    criarPipe(raiz / ".Spotlight-V100/fila");
    fs::create_symlink("/", raiz / ".Spotlight-V100/raiz");
    // Outside the folder, reachable only through links.
    temporaria.escrever("fora/segredo.txt", "x");
    temporaria.escrever("fora/sub/mais.txt", "x");
    fs::create_directory_symlink(temporaria / "fora", raiz / "atalho-pasta");
    fs::create_symlink(temporaria / "fora/segredo.txt", raiz / "atalho-arquivo");
    fs::create_symlink("thumbs.db", raiz / "atalho-interno");
    fs::create_symlink("nada", raiz / "atalho-quebrado");
    criarPipe(raiz / "fila");
    criarSocket(raiz / "soquete");

    const auto exame = Varredura::examinar(raiz, {});
    EXPECT_EQ(caminhos(exame.arquivos),
              (std::vector<std::string>{"DCIM/100CANON/IMG_0002.CR3", ".env", ".gitignore",
                                        "DCIM/100CANON/clip.THM", "DCIM/100CANON/IMG_0002.JPG",
                                        "Programa.app/Contents/MacOS/programa", "thumbs.db",
                                        "DCIM/100CANON/clip.LRV", "DCIM/100CANON/clip.MP4"}));
    EXPECT_TRUE(exame.ilegiveis.empty());
    EXPECT_EQ(exame.pulados,
              (Contagens{{"atalhos (links)", 4}, {"itens que não são arquivos", 2}}));
    ASSERT_FALSE(exame.arquivos.empty());
    EXPECT_EQ(exame.arquivos[0], (ArquivoLocal{raiz / "DCIM/100CANON/IMG_0002.CR3",
                                               "DCIM/100CANON/IMG_0002.CR3", 3, 1700000000.25}));
    for (const auto& arquivo : exame.arquivos)
        EXPECT_EQ(arquivo.url, raiz / arquivo.caminho);
    EXPECT_EQ(Varredura::pasta(raiz, {}), exame.arquivos);

    // The filter's counts join the walk's.
    const auto filtrado = Varredura::examinar(raiz, Filtro{.auxiliares = true, .jpgComRaw = true});
    EXPECT_EQ(caminhos(filtrado.arquivos),
              (std::vector<std::string>{"DCIM/100CANON/IMG_0002.CR3", ".env", ".gitignore",
                                        "Programa.app/Contents/MacOS/programa", "thumbs.db",
                                        "DCIM/100CANON/clip.MP4"}));
    EXPECT_EQ(filtrado.pulados, (Contagens{{"atalhos (links)", 4},
                                           {"itens que não são arquivos", 2},
                                           {"prévias da câmera (LRV e THM)", 2},
                                           {"JPG com RAW da mesma foto", 1}}));
}

TEST(Varredura, PastasQueNaoSePodeAbrir) {
    FeskTestes::PastaTemporaria temporaria;
    fs::create_directory(temporaria / "vazia");
    temporaria.escrever("arquivo.txt", "x");
    struct Caso {
        fs::path pasta;
        std::vector<std::string> ilegiveis;
    };
    const Caso casos[]{
        {temporaria / "vazia", {}},
        {temporaria / "vazia/", {}},
        {temporaria / "nao-existe", {"nao-existe"}},
        {temporaria / "nao-existe/", {"nao-existe"}},
        {temporaria / "arquivo.txt", {"arquivo.txt"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pasta);
        const auto exame = Varredura::examinar(caso.pasta, {});
        EXPECT_TRUE(exame.arquivos.empty());
        EXPECT_EQ(exame.ilegiveis, caso.ilegiveis);
        EXPECT_TRUE(exame.pulados.empty());
    }
}

TEST(Varredura, NomesDecompostosSaemNaFormaC) {
    FeskTestes::PastaTemporaria temporaria;
    const std::string decomposto = "Cafe\u0301/Mu\u0301sica.flac";
    const auto arquivo = temporaria.escrever(fs::path("drop") / decomposto, "x");

    const auto exame = Varredura::examinar(temporaria / "drop", {});
    ASSERT_EQ(exame.arquivos.size(), 1u);
    EXPECT_EQ(exame.arquivos[0].caminho, "Caf\u00e9/M\u00fasica.flac");
    // The file is still read where it is.
    EXPECT_EQ(exame.arquivos[0].url, arquivo);

    const auto soltos = Varredura::soltos({arquivo}, {});
    ASSERT_EQ(soltos.size(), 1u);
    EXPECT_EQ(soltos[0].caminho, "M\u00fasica.flac");
    EXPECT_EQ(soltos[0].url, arquivo);
}

TEST(Varredura, NomesQueSoDiferemNaFormaUnicodeGuardamOPrimeiroEListamOSegundo) {
    struct Caso {
        std::string composto;
        std::string decomposto;
    };
    const Caso casos[]{{"Caf\u00e9.txt", "Cafe\u0301.txt"},
                       {"Caf\u00e9/a.txt", "Cafe\u0301/a.txt"}};
    for (const auto& [composto, decomposto] : casos) {
        SCOPED_TRACE(decomposto);
        FeskTestes::PastaTemporaria temporaria;
        temporaria.escrever(fs::path("drop") / composto, "x");
        temporaria.escrever(fs::path("drop") / decomposto, "x");

        const auto exame = Varredura::examinar(temporaria / "drop", {});

        ASSERT_EQ(exame.arquivos.size(), 1u);
        EXPECT_EQ(exame.arquivos[0].caminho, composto);
        ASSERT_EQ(exame.ilegiveis.size(), 1u);
        // Which spelling the walk meets first is up to the file system; the other is listed.
        const std::string mantido =
            exame.arquivos[0].url.lexically_relative(temporaria / "drop").string();
        EXPECT_THAT((std::vector<std::string>{mantido, exame.ilegiveis[0]}),
                    ::testing::UnorderedElementsAre(composto, decomposto));
    }
}

TEST(Varredura, ItensIlegiveisSaoListadosPeloCaminhoRelativo) {
    FeskTestes::PastaTemporaria temporaria;
    fs::permissions(temporaria.caminho(), fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    const auto raiz = temporaria / "cartao";
    const auto fechado = temporaria.escrever("cartao/DCIM/100CANON/IMG_0001.CR3", "x");
    temporaria.escrever("cartao/DCIM/100CANON/IMG_0002.CR3", "x");
    temporaria.escrever("cartao/privada/dentro.jpg", "x");
    temporaria.escrever("cartao/sem-busca/foto.jpg", "x");
    fs::permissions(fechado, fs::perms::owner_read | fs::perms::owner_write);
    // Files of the scanning user: only its own read bit counts.
    const auto doUsuario = [&](const char* relativo, fs::perms permissoes) {
        const auto arquivo = temporaria.escrever(relativo, "x");
        if (geteuid() == 0 && chown(arquivo.c_str(), 65534, 65534) != 0)
            throw std::runtime_error("chown falhou");
        fs::permissions(arquivo, permissoes);
    };
    doUsuario("cartao/DCIM/100CANON/IMG_0003.CR3", fs::perms::owner_write | fs::perms::others_read);
    doUsuario("cartao/DCIM/100CANON/IMG_0004.CR3", fs::perms::owner_read);
    fs::permissions(raiz / "privada", fs::perms::owner_all);
    fs::permissions(raiz / "sem-busca", fs::perms::owner_all | fs::perms::others_read);

    const auto visto = FeskTestes::semPrivilegios([&] {
        const auto soltos = Varredura::soltos({fechado}, {});
        return descrever(Varredura::examinar(raiz, {})) + "--\n" +
               descrever(Varredura::examinar(raiz / "privada", {})) + "--\n" +
               descrever({soltos, {}, {}});
    });
    EXPECT_EQ(visto,
              "arquivo DCIM/100CANON/IMG_0002.CR3\n"
              "arquivo DCIM/100CANON/IMG_0004.CR3\n"
              "ilegivel DCIM/100CANON/IMG_0001.CR3\n"
              "ilegivel DCIM/100CANON/IMG_0003.CR3\n"
              "ilegivel privada\n"
              "ilegivel sem-busca/foto.jpg\n"
              "--\n"
              "ilegivel privada\n"
              "--\n"
              // Loose files are listed without a readability test.
              "arquivo IMG_0001.CR3\n");
}

TEST(Varredura, ArquivosSoltosRecebemNomesUnicos) {
    struct Caso {
        std::vector<std::string> arquivos;
        std::vector<std::string> nomes;
    };
    const Caso casos[]{
        {{"a/foto.jpg", "b/foto.jpg", "c/foto.jpg"}, {"foto.jpg", "foto 2.jpg", "foto 3.jpg"}},
        {{"a/LEIAME", "b/LEIAME"}, {"LEIAME", "LEIAME 2"}},
        {{"a/foto.jpg", "b/foto 2.jpg", "c/foto.jpg"}, {"foto.jpg", "foto 2.jpg", "foto 3.jpg"}},
        {{"a/x.tar.gz", "b/x.tar.gz"}, {"x.tar.gz", "x.tar 2.gz"}},
        // Two spellings of one name are one name.
        {{"a/Cafe\u0301.txt", "b/Caf\u00e9.txt"}, {"Caf\u00e9.txt", "Caf\u00e9 2.txt"}},
        {{"a/Caf\u00e9.txt", "b/Cafe\u0301.txt", "c/Caf\u00e9 2.txt"},
         {"Caf\u00e9.txt", "Caf\u00e9 2.txt", "Caf\u00e9 2 2.txt"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.arquivos.front());
        FeskTestes::PastaTemporaria temporaria;
        std::vector<fs::path> urls;
        for (const auto& arquivo : caso.arquivos)
            urls.push_back(temporaria.escrever(arquivo, "x"));
        const auto soltos = Varredura::soltos(urls, {});
        ASSERT_EQ(soltos.size(), urls.size());
        std::vector<std::string> nomes;
        for (const auto& url : urls) {
            const auto registro = std::find_if(soltos.begin(), soltos.end(),
                                               [&](const auto& a) { return a.url == url; });
            ASSERT_NE(registro, soltos.end());
            nomes.push_back((*registro).caminho);
        }
        EXPECT_EQ(nomes, caso.nomes);
    }
}

TEST(Varredura, SoltosComNomesQueSoDiferemNaFormaUnicodeSobemOsDois) {
    FeskTestes::PastaTemporaria temporaria;
    // Both names in one folder: two files, each with its own content.
    const auto decomposto = temporaria.escrever("Cafe\u0301.txt", "decomposto");
    const auto composto = temporaria.escrever("Caf\u00e9.txt", "composto");
    definirModificacao(decomposto, 1600000000);
    definirModificacao(composto, 1600000001);

    EXPECT_THAT(
        Varredura::soltos({decomposto, composto}, {}),
        ::testing::UnorderedElementsAre(ArquivoLocal{decomposto, "Caf\u00e9.txt", 10, 1600000000},
                                        ArquivoLocal{composto, "Caf\u00e9 2.txt", 8, 1600000001}));
}

TEST(Varredura, SoltosDeixamDeForaSemAvisarOQueNaoEArquivo) {
    FeskTestes::PastaTemporaria temporaria;
    const auto foto = temporaria.escrever("foto.CR2", "12345");
    definirModificacao(foto, 1600000000.5);
    const auto clipe = temporaria.escrever("clip.LRV", "x");
    definirModificacao(clipe, 1600000001);
    fs::create_directory(temporaria / "pasta");
    fs::create_symlink(foto, temporaria / "atalho.jpg");
    criarPipe(temporaria / "fila");
    const std::vector<fs::path> urls{clipe,
                                     temporaria.escrever(".DS_Store", "x"),
                                     temporaria.escrever("._foto.CR2", "x"),
                                     temporaria / "pasta",
                                     temporaria / "atalho.jpg",
                                     temporaria / "fila",
                                     temporaria / "sumiu.jpg",
                                     foto};

    EXPECT_EQ(Varredura::soltos(urls, {}),
              (std::vector<ArquivoLocal>{{foto, "foto.CR2", 5, 1600000000.5},
                                         {clipe, "clip.LRV", 1, 1600000001}}));
    EXPECT_EQ(caminhos(Varredura::soltos(urls, Filtro{.auxiliares = true})),
              std::vector<std::string>{"foto.CR2"});
}

TEST(Varredura, EDiretorio) {
    FeskTestes::PastaTemporaria temporaria;
    fs::create_directory(temporaria / "pasta");
    temporaria.escrever("arquivo", "x");
    fs::create_directory_symlink(temporaria / "pasta", temporaria / "atalho");
    const std::pair<fs::path, bool> casos[]{
        {temporaria / "pasta", true},    {temporaria / "pasta/", true},
        {temporaria / "arquivo", false}, {temporaria / "ausente", false},
        {temporaria / "atalho", false},
    };
    for (const auto& [url, esperado] : casos)
        EXPECT_EQ(Varredura::eDiretorio(url), esperado) << url;
}

TEST(Varredura, DiaMaisComumContaAteOLimiteNaOrdemDaCaminhada) {
    FeskTestes::PastaTemporaria temporaria;
    const auto cartao = temporaria / "cartao";
    for (int i = 0; i < 10; ++i)
        temporaria.escrever("cartao/f" + std::to_string(i) + ".jpg", "x");
    // Hidden items would outvote the rest if they were counted.
    for (int i = 0; i < 8; ++i)
        definirModificacao(temporaria.escrever("cartao/.oculta/x" + std::to_string(i), "x"),
                           static_cast<double>(horaLocal(2024, 3, 11, 12)));
    definirModificacao(temporaria.escrever("cartao/.y", "x"),
                       static_cast<double>(horaLocal(2024, 3, 11, 12)));
    fs::create_directory(cartao / "vazia");

    // The walk reads the folder in the order the file system lists it: the first four files
    // of that order get one day, the last six another.
    int posicao = 0;
    for (const auto& entrada : fs::directory_iterator(cartao)) {
        if (!entrada.is_regular_file() || entrada.path().filename().string()[0] == '.') continue;
        const bool primeiros = posicao++ < 4;
        definirModificacao(entrada.path(),
                           static_cast<double>(horaLocal(2024, 3, primeiros ? 9 : 10, 12)) + 0.5);
    }
    ASSERT_EQ(posicao, 10);

    const auto dia9 = meiaNoite(2024, 3, 9);
    const auto dia10 = meiaNoite(2024, 3, 10);
    const std::pair<int, std::chrono::system_clock::time_point> casos[]{
        {-1, dia9}, {0, dia9}, {1, dia9}, {4, dia9}, {7, dia9}, {9, dia10}, {400, dia10},
    };
    for (const auto& [ate, esperado] : casos)
        EXPECT_EQ(Varredura::diaMaisComum(cartao, ate), esperado) << "ate " << ate;

    EXPECT_EQ(Varredura::diaMaisComum(cartao / "vazia", 400), std::nullopt);
    EXPECT_EQ(Varredura::diaMaisComum(cartao / ".oculta", 400), meiaNoite(2024, 3, 11));
    EXPECT_EQ(Varredura::diaMaisComum(temporaria / "ausente", 400), std::nullopt);
}

TEST(Varredura, OrdenaEmVariasThreadsAoMesmoTempo) {
    std::vector<ArquivoLocal> arquivos;
    for (int i = 300; i > 0; --i)
        arquivos.push_back({"/x/" + std::to_string(i), "IMG_" + std::to_string(i) + ".JPG", 0, {}});
    // The threads may be the first to need the shared collation.
    std::vector<ListaDeArquivos> resultados(4);
    {
        std::vector<std::jthread> threads;
        for (auto& resultado : resultados)
            threads.emplace_back([&] { resultado = Varredura::ordenar(arquivos); });
    }
    const auto esperado = Varredura::ordenar(arquivos);
    for (const auto& resultado : resultados)
        EXPECT_EQ(resultado, esperado);
    EXPECT_EQ(esperado.caminho(0), "IMG_1.JPG");
    EXPECT_EQ(esperado.caminho(esperado.size() - 1), "IMG_300.JPG");
}
