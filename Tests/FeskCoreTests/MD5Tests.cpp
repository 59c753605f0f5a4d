/*
 * Checks MD5 digests of memory, whole files, byte ranges and files split in parts, against known
 * vectors and against each other. The multi-part form is the digest of the parts' raw digests,
 * followed by a dash and the number of parts. Tests that touch the disk share a fixture with a
 * temporary folder. The remaining tests cover the decoding of hex text, file system errors and
 * cancellation of the current task.
 */
#include "FeskCore/MD5.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "FeskCore/Base/Tarefa.h"
#include "PastaTemporaria.h"

using namespace FeskCore;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
const std::string vazio = "d41d8cd98f00b204e9800998ecf8427e";
// The multi-part form of an empty file: MD5 of the 16 raw bytes of the empty digest, one part.
const std::string vazioEmPartes = "59adb24ef3cdbe0297f05b395827453f-1";

// The span only points into the text, so the string behind it must outlive its use.
std::span<const std::uint8_t> emBytes(std::string_view texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// Deterministic content without a short period, so misplaced part boundaries change the digests.
std::string conteudo(std::int64_t tamanho) {
    std::string texto(static_cast<std::size_t>(tamanho), '\0');
    for (std::int64_t i = 0; i < tamanho; ++i) {
        // The term i * 7 alone would repeat every 256 bytes; the shifted term moves the pattern on
        // by one every 2048 bytes.
        texto[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + (i >> 11)) & 0xff);
    }
    return texto;
}

struct Vetor {
    std::string entrada;
    std::string md5;
};

const std::vector<Vetor> vetoresConhecidos = {
    {"", vazio},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Runs the operation and requires a filesystem_error naming this path with this errno value. An
// exception of another type is not caught here and fails the test that called.
void esperarErro(const std::function<void()>& operacao, const std::filesystem::path& caminho,
                 int codigo) {
    try {
        operacao();
        ADD_FAILURE() << "no error for " << caminho;
    } catch (const std::filesystem::filesystem_error& erro) {
        EXPECT_EQ(erro.path1(), caminho);
        // Error codes are equal only when their categories match too, so the code must be reported
        // in the generic category.
        EXPECT_EQ(erro.code(), std::error_code(codigo, std::generic_category())) << caminho;
    }
}

class MD5Arquivos : public ::testing::Test {
protected:
    FeskTestes::PastaTemporaria pasta;
};

}  // namespace

TEST_F(MD5Arquivos, FormaSimplesConfereComVetoresConhecidos) {
    for (const auto& [entrada, esperado] : vetoresConhecidos) {
        SCOPED_TRACE(entrada);
        EXPECT_EQ(MD5::hex(emBytes(entrada)), esperado);

        MD5::Contexto aos_poucos;
        // Feeding 3 bytes at a time makes updates straddle MD5's 64-byte blocks: with the 80-byte
        // vector, one update covers bytes 63 to 65.
        for (std::size_t i = 0; i < entrada.size(); i += 3) {
            aos_poucos.adicionar(emBytes(std::string_view(entrada).substr(i, 3)));
        }
        EXPECT_EQ(aos_poucos.hexFinal(), esperado);
        // The context starts afresh after each digest.
        EXPECT_EQ(aos_poucos.hexFinal(), vazio);

        const auto caminho = pasta.escrever("vetor", entrada);
        // A chunk size below 1 reads a byte at a time.
        for (const std::int64_t pedaco :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, 8 * MiB}) {
            EXPECT_EQ(MD5::arquivo(caminho, pedaco), esperado) << "pedaco " << pedaco;
        }
        EXPECT_EQ(MD5::trecho(caminho, 0, static_cast<std::int64_t>(entrada.size())), esperado);
    }
}

TEST_F(MD5Arquivos, ArquivoGrandeEmPedacosEPartes) {
    // 12 MiB in parts of 5 is 5 + 5 + 2, hence "-3"; in parts of 9 it is 9 + 3, hence "-2".
    const auto caminho = pasta.escrever("grande", conteudo(12 * MiB));
    EXPECT_EQ(MD5::arquivo(caminho, 8 * MiB), "b05a2be1f471e86289673576cc814fa9");
    EXPECT_EQ(MD5::arquivoEmPartes(caminho, 5 * MiB), "ddf06c01a71905a2b0447c22d3e1660b-3");
    EXPECT_EQ(MD5::arquivoEmPartes(caminho, 9 * MiB), "ca5978a04f641152e64c878102e7b427-2");

    // An exact multiple must not gain an empty last part: 10 MiB in parts of 5 is two.
    const auto dez = pasta.escrever("dez", conteudo(10 * MiB));
    EXPECT_EQ(MD5::arquivoEmPartes(dez, 5 * MiB), "0b7f1787bd0871f716ea9a347eeeb657-2");
}

TEST_F(MD5Arquivos, PartesSaoOsTrechosDeCadaIntervalo) {
    struct Caso {
        std::int64_t tamanhoArquivo;
        std::int64_t tamanhoParte;
        std::size_t partes;
    };
    // The count rounds up: 100 bytes in parts of 7 make 14 full parts, 98 bytes, and a last one of
    // 2, so 15. A part larger than the file gives one.
    const std::vector<Caso> casos = {
        {12 * MiB, 5 * MiB, 3},
        {10 * MiB, 5 * MiB, 2},
        {12 * MiB, 9 * MiB, 2},
        {12 * MiB, 12 * MiB, 1},
        {12 * MiB, 20 * MiB, 1},
        {100, 7, 15},
        {1, 1, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.tamanhoArquivo) + " / " +
                     std::to_string(caso.tamanhoParte));
        const auto caminho = pasta.escrever("arquivo", conteudo(caso.tamanhoArquivo));
        std::vector<std::string> trechos;
        for (std::int64_t inicio = 0; inicio < caso.tamanhoArquivo; inicio += caso.tamanhoParte) {
            // The last range may ask for more than is left, as with 20 MiB from a 12 MiB file;
            // trecho stops at the end of the file.
            trechos.push_back(MD5::trecho(caminho, inicio, caso.tamanhoParte));
        }
        EXPECT_EQ(trechos.size(), caso.partes);
        const std::string emPartes = MD5::arquivoEmPartes(caminho, caso.tamanhoParte);
        EXPECT_EQ(emPartes, MD5::dasPartes(trechos));
        EXPECT_TRUE(emPartes.ends_with("-" + std::to_string(caso.partes))) << emPartes;
    }
}

TEST_F(MD5Arquivos, TrechosNasBordasDoArquivo) {
    // The table below holds views into this string, so it has to live as long as the table.
    const std::string dados = conteudo(1000);
    const auto caminho = pasta.escrever("mil", dados);
    struct Caso {
        std::int64_t inicio;
        std::int64_t tamanho;
        std::string_view bytesEsperados;
    };
    // A range is cut at the end of the file: 100 bytes from 990 hash only the last 10. A start at
    // or past the end, or a length of zero or less, hashes nothing and gives the empty digest.
    const std::vector<Caso> casos = {
        {0, 1000, dados},
        {0, 5000, dados},
        {990, 100, std::string_view(dados).substr(990)},
        {10, 20, std::string_view(dados).substr(10, 20)},
        {0, 0, ""},
        {500, -3, ""},
        {1000, 10, ""},
        {4000, 10, ""},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(MD5::trecho(caminho, caso.inicio, caso.tamanho),
                  MD5::hex(emBytes(caso.bytesEsperados)))
            << caso.inicio << " + " << caso.tamanho;
    }
    EXPECT_EQ(MD5::trecho(caminho, 0, 1000), MD5::arquivo(caminho, 8 * MiB));
}

TEST_F(MD5Arquivos, ArquivoVazioOuParteNaoPositiva) {
    const auto vazioNoDisco = pasta.escrever("vazio", "");
    EXPECT_EQ(MD5::arquivo(vazioNoDisco, 8 * MiB), vazio);
    EXPECT_EQ(MD5::arquivoEmPartes(vazioNoDisco, 5 * MiB), vazioEmPartes);

    const auto cheio = pasta.escrever("cheio", conteudo(3000));
    // With a part size of zero or less the content is not read into the digest: 3000 bytes give
    // the same result as an empty file.
    EXPECT_EQ(MD5::arquivoEmPartes(cheio, 0), vazioEmPartes);
    EXPECT_EQ(MD5::arquivoEmPartes(cheio, -5), vazioEmPartes);
}

TEST(MD5, DasPartesIgnoraCaixaEAceitaListaVazia) {
    const std::vector<std::string> minusculas = {"0cc175b9c0f1b6a831c399e269772661",
                                                 "900150983cd24fb0d6963f7d28e17f72"};
    const std::vector<std::string> maiusculas = {"0CC175B9C0F1B6A831C399E269772661",
                                                 "900150983CD24FB0D6963F7D28E17F72"};
    // The digests are joined as decoded bytes, not as text, so the case of the hex digits cannot
    // matter.
    EXPECT_EQ(MD5::dasPartes(maiusculas), MD5::dasPartes(minusculas));
    EXPECT_TRUE(MD5::dasPartes(minusculas).ends_with("-2"));
    // No parts still gives a well-formed value, the digest of nothing with a count of 0.
    EXPECT_EQ(MD5::dasPartes({}), vazio + "-0");
    EXPECT_EQ(MD5::dasPartes({vazio}), vazioEmPartes);
}

TEST(MD5, BytesDeTextoHex) {
    struct Caso {
        std::string_view hex;
        std::vector<std::uint8_t> esperado;
    };
    // Text is read in fixed pairs and a pair with a bad character is skipped whole: "g1a2-3"
    // splits into g1, a2 and -3, and only a2 survives. An odd last digit is dropped, so "abc"
    // gives ab.
    const std::vector<Caso> casos = {
        {"", {}},        {"00ff", {0x00, 0xff}}, {"0aFf7C", {0x0a, 0xff, 0x7c}},
        {"abc", {0xab}}, {"zz10", {0x10}},       {"g1a2-3", {0xa2}},
        {" 1", {}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(MD5::bytes(caso.hex), caso.esperado) << caso.hex;
    }
}

TEST_F(MD5Arquivos, ErrosDoSistemaDeArquivosLevamOCaminho) {
    using Operacao = std::function<void(const std::filesystem::path&)>;
    const std::vector<std::pair<std::string, Operacao>> operacoes = {
        {"arquivo", [](const auto& c) { MD5::arquivo(c, 8 * MiB); }},
        {"trecho", [](const auto& c) { MD5::trecho(c, 0, 10); }},
        {"arquivoEmPartes", [](const auto& c) { MD5::arquivoEmPartes(c, 5 * MiB); }},
    };
    const auto ausente = pasta / "nao-existe";
    // A folder opens but cannot be read: the read error surfaces too.
    const auto pastaComoArquivo = pasta / "uma-pasta";
    std::filesystem::create_directory(pastaComoArquivo);
    for (const auto& [nome, operacao] : operacoes) {
        for (const auto& [caminho, codigo] :
             {std::pair{ausente, ENOENT}, std::pair{pastaComoArquivo, EISDIR}}) {
            SCOPED_TRACE(nome);
            esperarErro([&] { operacao(caminho); }, caminho, codigo);
        }
    }
}

TEST_F(MD5Arquivos, TrechoAntesDoInicioDoArquivoFalhaAoPosicionar) {
    const auto caminho = pasta.escrever("arquivo", conteudo(100));
    // The negative start is not clamped to 0: the seek itself fails with EINVAL.
    esperarErro([&] { MD5::trecho(caminho, -1, 10); }, caminho, EINVAL);
}

TEST_F(MD5Arquivos, TarefaCanceladaParaAntesDoPrimeiroPedaco) {
    const auto caminho = pasta.escrever("arquivo", conteudo(100));
    std::stop_source fonte;
    fonte.request_stop();
    // The scope makes the token that of the current task, which is how the MD5 functions see the
    // stop without taking it as a parameter.
    Tarefa::Escopo escopo(fonte.get_token());
    EXPECT_THROW(MD5::arquivo(caminho, 8 * MiB), Cancelado);
    EXPECT_THROW(MD5::arquivoEmPartes(caminho, 5 * MiB), Cancelado);
    // A byte range is short and never checks.
    EXPECT_EQ(MD5::trecho(caminho, 0, 100), MD5::hex(emBytes(conteudo(100))));
}
