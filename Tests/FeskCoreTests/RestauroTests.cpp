#include "FeskCore/Restauro.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "BytesAleatorios.h"
#include "EsperarAte.h"
#include "FeskCore/Andamento.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/MD5.h"
#include "PastaTemporaria.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskCore;
using namespace std::string_literals;
using FeskTestes::bytesAleatorios;
namespace fs = std::filesystem;

namespace {

// Every entry below `pasta`, relative and sorted; folders end in "/", links in "@".
std::vector<std::string> arvore(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
        std::string nome = entrada.path().lexically_relative(pasta).string();
        if (entrada.is_symlink()) {
            nome += "@";
        } else if (entrada.is_directory()) {
            nome += "/";
        }
        nomes.push_back(nome);
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

std::int64_t nanossegundosDaModificacao(const fs::path& caminho) {
    struct stat estado {};
    EXPECT_EQ(::stat(caminho.c_str(), &estado), 0);
    return static_cast<std::int64_t>(estado.st_mtim.tv_sec) * 1'000'000'000 +
           estado.st_mtim.tv_nsec;
}

class RestauroTeste : public ::testing::Test {
protected:
    explicit RestauroTeste(DriveLocal::Configuracao configuracao = {})
        : servico(std::move(configuracao)) {}

    // Stores a file on the service and returns its entry of the download list.
    DriveAPI::ArquivoGuardado guardar(const std::string& caminho, const std::string& conteudo,
                                      std::optional<std::int64_t> tamanhoDaParte = {},
                                      std::optional<double> lastModified = {}) {
        servico->guardar(backup, caminho, conteudo, tamanhoDaParte, lastModified);
        for (auto& arquivo : restauro.preparar(backup, std::nullopt).arquivos) {
            if (arquivo.path == caminho) return arquivo;
        }
        ADD_FAILURE() << caminho << " is not in the list";
        return {};
    }

    Restauro::Resultado baixar(const std::vector<DriveAPI::ArquivoGuardado>& arquivos) {
        return restauro.baixar(arquivos, pasta, andamento);
    }

    FeskTestes::ComTempoFalso tempo;
    FeskTestes::PastaTemporaria local;
    FeskTestes::ServicoLocal servico;
    std::string backup = servico->criarPasta("Férias 2023");
    Restauro restauro{servico.api()};
    Andamento andamento;
    fs::path pasta = local / "restaurado";
};

// The addresses of each download listing serve three downloads in all.
class RestauroComEnderecosQueExpiram : public RestauroTeste {
protected:
    RestauroComEnderecosQueExpiram() : RestauroTeste({.downloadsPorListagem = 3}) {}
};

}  // namespace

TEST_F(RestauroTeste, ArvoreChegaConferidaComDatasENomesLimpos) {
    const std::string grande = bytesAleatorios(300'000, 1);
    const std::string emPartes = bytesAleatorios(100'000, 2);
    const std::string maiusculo = bytesAleatorios(50'000, 3);
    const std::string decomposto = "Cafe\xcc\x81.txt";
    // 255 bytes, the longest name the system allows; its temporary name must still fit.
    std::string longo = "x";
    for (int i = 0; i < 127; ++i)
        longo += "é";
    guardar("a.txt", "olá", std::nullopt, 1'700'000'000'123.456);
    guardar("sub/b.bin", bytesAleatorios(200'000, 4), std::nullopt, 1'600'000'000'000.0);
    guardar("sub/fundo/c.bin", grande, 64 * 1024);
    guardar("sub/partes-sem-tamanho.bin", emPartes, 32 * 1024);
    guardar("vazio.txt", "");
    guardar("MAIUSC.bin", maiusculo);
    guardar(decomposto, "acento");
    guardar("sub/" + longo, "longo");
    guardar("fotos//2023/./img.jpg", "jpeg");
    guardar("../../etc/x", "fora?");
    guardar("/./../", "nada");
    guardar("..\0x/fora.txt"s, "nul");

    const auto lista = restauro.preparar(backup, std::nullopt);
    EXPECT_EQ(lista.nome, "Férias 2023");
    ASSERT_EQ(lista.arquivos.size(), 12u);
    auto arquivos = lista.arquivos;
    std::vector<std::string> semNomes;
    std::int64_t restaurados = 0;
    for (auto& arquivo : arquivos) {
        if (arquivo.path == "vazio.txt") arquivo.checksum.reset();
        if (arquivo.path == "sub/partes-sem-tamanho.bin") {
            ASSERT_NE(arquivo.checksum->find('-'), std::string::npos);
            arquivo.partSize.reset();
        }
        if (arquivo.path == "MAIUSC.bin") {
            std::transform(arquivo.checksum->begin(), arquivo.checksum->end(),
                           arquivo.checksum->begin(),
                           [](unsigned char c) { return std::toupper(c); });
        }
        if (arquivo.path == "/./../" || arquivo.path == "..\0x/fora.txt"s) {
            semNomes.push_back(arquivo.path);
        } else {
            restaurados += arquivo.size;
        }
    }

    const auto resultado = baixar(arquivos);

    EXPECT_EQ(resultado.pasta, pasta);
    EXPECT_EQ(resultado.arquivos, 12);
    EXPECT_EQ(resultado.falhas, semNomes);
    EXPECT_EQ(resultado.motivos, std::vector(2, Restauro::Motivo::outro));
    const std::vector<std::string> esperada{"MAIUSC.bin",
                                            "a.txt",
                                            decomposto,
                                            "etc/",
                                            "etc/x",
                                            "fotos/",
                                            "fotos/2023/",
                                            "fotos/2023/img.jpg",
                                            "sub/",
                                            "sub/b.bin",
                                            "sub/fundo/",
                                            "sub/fundo/c.bin",
                                            "sub/partes-sem-tamanho.bin",
                                            "sub/" + longo,
                                            "vazio.txt"};
    auto ordenada = esperada;
    std::sort(ordenada.begin(), ordenada.end());
    EXPECT_EQ(arvore(pasta), ordenada);
    EXPECT_FALSE(fs::exists(local / "fora.txt"));
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "a.txt"), "olá");
    EXPECT_TRUE(FeskTestes::lerArquivo(pasta / "sub/fundo/c.bin") == grande);
    EXPECT_TRUE(FeskTestes::lerArquivo(pasta / "sub/partes-sem-tamanho.bin") == emPartes);
    EXPECT_TRUE(FeskTestes::lerArquivo(pasta / "MAIUSC.bin") == maiusculo);
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / decomposto), "acento");
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "fotos/2023/img.jpg"), "jpeg");
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "etc/x"), "fora?");
    EXPECT_EQ(fs::file_size(pasta / "vazio.txt"), 0u);

    // Milliseconds since 1970, the fraction kept.
    EXPECT_NEAR(nanossegundosDaModificacao(pasta / "a.txt"), 1'700'000'000'123'456'000, 1000);
    EXPECT_EQ(nanossegundosDaModificacao(pasta / "sub/b.bin"), 1'600'000'000'000'000'000);

    const auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, restaurados);
    EXPECT_EQ(foto.rede, restaurados);
    EXPECT_EQ(foto.arquivosProntos, 10);
    ASSERT_EQ(foto.arquivos.size(), 1u);
    EXPECT_TRUE(foto.arquivos[0].conferido);
    EXPECT_TRUE(tempo->esperas().empty());
    EXPECT_EQ(restauro.preparar(backup, "sub").arquivos.size(), 4u);
}

TEST_F(RestauroTeste, DownloadCorrompidoUmaVezChegaCertoNaSegunda) {
    const std::string dados = bytesAleatorios(100'000);
    const auto arquivo = guardar("fotos/img.raw", dados);
    servico->programar({.rota = "get", .corromper = true});

    EXPECT_TRUE(baixar({arquivo}).falhas.empty());

    EXPECT_TRUE(FeskTestes::lerArquivo(pasta / "fotos/img.raw") == dados);
    EXPECT_EQ(arvore(pasta), (std::vector<std::string>{"fotos/", "fotos/img.raw"}));
    EXPECT_EQ(tempo->esperas(), std::vector<double>{2});
    EXPECT_EQ(servico->pedidos("get").size(), 2u);
    // The rejected attempt's bytes were taken back.
    EXPECT_EQ(andamento.foto().feito, 100'000);
    EXPECT_EQ(andamento.foto().rede, 200'000);
}

TEST_F(RestauroTeste, QuatroRecusasDeixamOArquivoNasFalhasSemErro) {
    const auto arquivo = guardar("sub/perdido.txt", "conteudo");
    servico->programar({.rota = "get", .vezes = 4, .status = 404});

    const auto resultado = baixar({arquivo});

    EXPECT_EQ(resultado.falhas, std::vector<std::string>{"sub/perdido.txt"});
    EXPECT_EQ(resultado.motivos, std::vector{Restauro::Motivo::naoEncontrado});
    EXPECT_EQ(tempo->esperas(), (std::vector<double>{2, 4, 8, 16}));
    EXPECT_EQ(servico->pedidos("get").size(), 4u);
    // No download of an error answer is left behind.
    EXPECT_EQ(arvore(pasta), std::vector<std::string>{"sub/"});
    const auto foto = andamento.foto();
    EXPECT_EQ(foto.feito, 0);
    EXPECT_EQ(foto.arquivosProntos, 0);
    EXPECT_TRUE(foto.arquivos.empty());
}

TEST_F(RestauroTeste, CadaArquivoDesistidoDizOQueSuaUltimaTentativaEncontrou) {
    using Motivo = Restauro::Motivo;
    struct Caso {
        const char* nome;
        std::vector<DriveLocal::Falha> falhas;
        Motivo motivo;
    };
    const std::vector<Caso> casos{
        {"corrupted", {{.rota = "get", .vezes = 0, .corromper = true}}, Motivo::naoBateu},
        {"404", {{.rota = "get", .vezes = 0, .status = 404}}, Motivo::naoEncontrado},
        {"410", {{.rota = "get", .vezes = 0, .status = 410}}, Motivo::naoEncontrado},
        {"connection dropped", {{.rota = "get", .vezes = 0, .derrubar = true}}, Motivo::rede},
        {"500", {{.rota = "get", .vezes = 0, .status = 500}}, Motivo::outro},
        {"refused address", {{.rota = "get", .vezes = 0, .status = 403}}, Motivo::outro},
        {"corrupted, then gone",
         {{.rota = "get", .vezes = 3, .corromper = true},
          {.rota = "get", .aPartirDe = 4, .vezes = 1, .status = 404}},
         Motivo::naoEncontrado},
    };
    const auto arquivo = guardar("a.bin", bytesAleatorios(20'000));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico->limparFalhas();
        for (const auto& falha : caso.falhas)
            servico->programar(falha);

        const auto resultado = baixar({arquivo});

        EXPECT_EQ(resultado.falhas, std::vector<std::string>{"a.bin"});
        EXPECT_EQ(resultado.motivos, std::vector{caso.motivo});
        EXPECT_FALSE(fs::exists(pasta / "a.bin"));
    }
}

TEST_F(RestauroTeste, EnderecoRecusadoEPedidoDeNovoAntesDeCadaNovaTentativa) {
    struct Caso {
        int status;
        std::size_t listagens;
    };
    // None after the last attempt.
    for (const auto [status, listagens] :
         {Caso{400, 3}, Caso{401, 3}, Caso{403, 3}, Caso{404, 0}}) {
        SCOPED_TRACE(status);
        const auto arquivo = guardar("recusado.txt", "conteudo");
        const auto esperasAntes = static_cast<std::ptrdiff_t>(tempo->esperas().size());
        servico->limparPedidos();
        servico->limparFalhas();
        servico->programar({.rota = "get", .vezes = 0, .status = status});

        EXPECT_EQ(baixar({arquivo}).falhas, std::vector<std::string>{"recusado.txt"});

        const auto esperas = tempo->esperas();
        EXPECT_EQ(std::vector<double>(esperas.begin() + esperasAntes, esperas.end()),
                  (std::vector<double>{2, 4, 8, 16}));
        EXPECT_EQ(servico->pedidos("get").size(), 4u);
        EXPECT_EQ(servico->pedidos("step:download").size(), listagens);
    }
}

TEST_F(RestauroComEnderecosQueExpiram, EnderecosVencidosSaoRenovadosETodoArquivoVolta) {
    constexpr std::size_t quantos = 8;
    std::vector<std::string> conteudos;
    for (std::size_t i = 0; i < quantos; ++i) {
        conteudos.push_back(bytesAleatorios(20'000, static_cast<unsigned>(i)));
        servico->guardar(backup, "f" + std::to_string(i) + ".bin", conteudos.back());
    }
    const auto lista = restauro.preparar(backup, std::nullopt).arquivos;
    ASSERT_EQ(lista.size(), quantos);

    EXPECT_EQ(baixar(lista).falhas, std::vector<std::string>{});

    for (std::size_t i = 0; i < quantos; ++i) {
        EXPECT_TRUE(FeskTestes::lerArquivo(pasta / ("f" + std::to_string(i) + ".bin")) ==
                    conteudos[i])
            << i;
    }
    // Each listing's addresses served at most three files; every refusal waited once.
    const std::size_t recusas = servico->pedidos("get").size() - quantos;
    EXPECT_GE(recusas, 1u);
    EXPECT_GE(servico->pedidos("step:download").size(), 3u);
    EXPECT_EQ(tempo->esperas().size(), recusas);
}

TEST_F(RestauroTeste, ArquivoOuLinkNoDestinoESubstituidoSemSeguirOLink) {
    const auto a = guardar("a.txt", "novo a");
    const auto b = guardar("b.txt", "novo b");
    FeskTestes::PastaTemporaria fora;
    fora.escrever("alvo.txt", "intocado");
    local.escrever("restaurado/a.txt", "velho");
    fs::create_symlink(fora / "alvo.txt", pasta / "b.txt");

    EXPECT_TRUE(baixar({a, b}).falhas.empty());

    EXPECT_EQ(arvore(pasta), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "a.txt"), "novo a");
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "b.txt"), "novo b");
    EXPECT_EQ(FeskTestes::lerArquivo(fora / "alvo.txt"), "intocado");
}

TEST_F(RestauroTeste, PastaEArquivoDeMesmoNomeNuncaApagamOQueFoiRestaurado) {
    const auto arquivo = guardar("a", "arquivo a");
    const auto dentro = guardar("a/b", "arquivo b");

    // The folder first: the file "a" finds its name taken and gives up at once.
    EXPECT_EQ(baixar({dentro}).falhas, std::vector<std::string>{});
    EXPECT_EQ(baixar({arquivo}).falhas, std::vector<std::string>{"a"});
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "a/b"), "arquivo b");
    EXPECT_TRUE(tempo->esperas().empty());
    EXPECT_EQ(arvore(pasta), (std::vector<std::string>{"a/", "a/b"}));

    // The file first: "a/b" finds a file where its folder should be, and gives up at once.
    fs::remove_all(pasta);
    EXPECT_EQ(baixar({arquivo}).falhas, std::vector<std::string>{});
    EXPECT_EQ(baixar({dentro}).falhas, std::vector<std::string>{"a/b"});
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "a"), "arquivo a");
    EXPECT_TRUE(tempo->esperas().empty());

    // Both at once: one of them is restored whole, the other listed.
    fs::remove_all(pasta);
    const auto resultado = baixar({arquivo, dentro});
    ASSERT_EQ(resultado.falhas.size(), 1u);
    if (resultado.falhas[0] == "a") {
        EXPECT_EQ(FeskTestes::lerArquivo(pasta / "a/b"), "arquivo b");
    } else {
        EXPECT_EQ(FeskTestes::lerArquivo(pasta / "a"), "arquivo a");
    }
    EXPECT_TRUE(tempo->esperas().empty());
}

TEST_F(RestauroTeste, LinkPlantadoNoCaminhoNaoLevaParaFora) {
    const auto raso = guardar("fotos/x.jpg", "x");
    const auto fundo = guardar("fotos/2023/y.jpg", "y");
    const auto outro = guardar("docs/z.txt", "z");
    FeskTestes::PastaTemporaria fora;
    fs::create_directories(pasta);
    fs::create_symlink(fora.caminho(), pasta / "fotos");

    const auto resultado = baixar({raso, fundo, outro});

    EXPECT_EQ(resultado.falhas, (std::vector<std::string>{"fotos/x.jpg", "fotos/2023/y.jpg"}));
    EXPECT_TRUE(fs::is_empty(fora.caminho()));
    EXPECT_EQ(arvore(pasta), (std::vector<std::string>{"docs/", "docs/z.txt", "fotos@"}));
    EXPECT_EQ(servico->pedidos("get").size(), 1u);
    EXPECT_TRUE(tempo->esperas().empty());
}

TEST_F(RestauroTeste, CancelarNumaEsperaOuNoMeioDoDownloadParaTudo) {
    const auto arquivo = guardar("a.txt", "a");
    servico->programar({.rota = "get", .vezes = 0, .status = 500});
    std::stop_source fonte;
    tempo->aoDormir([&](double) { fonte.request_stop(); });
    {
        Tarefa::Escopo escopo(fonte.get_token());
        EXPECT_THROW(baixar({arquivo}), Cancelado);
    }
    EXPECT_EQ(tempo->esperas(), std::vector<double>{2});
    EXPECT_TRUE(andamento.foto().arquivos.empty());
    EXPECT_TRUE(fs::is_empty(pasta));

    // Mid-download: the partial file goes and its bytes are taken back.
    servico->limparFalhas();
    servico->programar({.rota = "get", .bytesPorSegundo = 100'000});
    const auto lento = guardar("lento.bin", bytesAleatorios(1'000'000));
    std::stop_source outra;
    std::jthread cancelador([&] {
        FeskTestes::esperarAte([&] { return andamento.foto().feito > 0; });
        outra.request_stop();
    });
    {
        Tarefa::Escopo escopo(outra.get_token());
        EXPECT_THROW(baixar({lento}), Cancelado);
    }
    EXPECT_TRUE(fs::is_empty(pasta));
    EXPECT_EQ(andamento.foto().feito, 0);
    EXPECT_TRUE(andamento.foto().arquivos.empty());
}

TEST_F(RestauroTeste, PastaQueNaoPodeSerCriadaTerminaORestauro) {
    const auto longo = guardar(std::string(300, 'x') + "/a.txt", "a");
    EXPECT_THROW(baixar({longo}), fs::filesystem_error);
    EXPECT_TRUE(andamento.foto().arquivos.empty());
}

TEST_F(RestauroTeste, ConfereTamanhoEAsDuasFormasDoChecksum) {
    const std::string dados = bytesAleatorios(10'000);
    const fs::path arquivo = local.escrever("baixado.bin", dados);
    const std::string simples = MD5::arquivo(arquivo, 4096);
    const std::string partes = MD5::arquivoEmPartes(arquivo, 3000);
    std::string maiusculo = simples;
    std::transform(maiusculo.begin(), maiusculo.end(), maiusculo.begin(),
                   [](unsigned char c) { return std::toupper(c); });

    struct Caso {
        std::int64_t size;
        std::optional<std::string> checksum;
        std::optional<std::int64_t> partSize;
        bool passa;
    };
    const std::vector<Caso> casos{
        {10'000, std::nullopt, std::nullopt, true},
        {10'000, "", std::nullopt, true},
        {9'999, std::nullopt, std::nullopt, false},
        {10'000, simples, std::nullopt, true},
        {10'000, maiusculo, std::nullopt, true},
        {10'000, std::string(32, '0'), std::nullopt, false},
        {10'000, partes, 3000, true},
        {10'000, partes, 4000, false},
        {10'000, std::string(32, '0') + "-4", 3000, false},
        {10'000, std::string(32, '0') + "-4", std::nullopt, true},
        {10'000, std::string(32, '0') + "-4", 0, true},
    };
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const DriveAPI::ArquivoGuardado guardado{.id = "1",
                                                 .path = "baixado.bin",
                                                 .size = casos[i].size,
                                                 .checksum = casos[i].checksum,
                                                 .partSize = casos[i].partSize,
                                                 .url = "http://x/"};
        EXPECT_EQ(Restauro::confere(arquivo, guardado), casos[i].passa) << "case " << i;
    }
    const DriveAPI::ArquivoGuardado vazio{.id = "2", .path = "nada", .size = 0, .url = "http://x/"};
    EXPECT_FALSE(Restauro::confere(local / "inexistente", vazio));
}
