#include "FeskCore/TrechoDeArquivo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BytesAleatorios.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MD5.h"
#include "PastaTemporaria.h"

using namespace FeskCore;
using FeskTestes::bytesAleatorios;
using Estado = TrechoDeArquivo::Estado;

namespace {

// Reads the whole slice in reads of `pedaco` bytes; returns the bytes delivered.
std::string lerTudo(TrechoDeArquivo& trecho, std::int64_t pedaco) {
    std::string saida;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pedaco));
    for (;;) {
        const auto lidos = trecho.ler(buffer.data(), pedaco);
        if (lidos <= 0) break;
        saida.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(lidos));
    }
    return saida;
}

}  // namespace

TEST(TrechoDeArquivo, LeiturasDeQualquerTamanhoDaoOMD5DeUmaVez) {
    FeskTestes::PastaTemporaria pasta;
    const std::string dados = bytesAleatorios(3 * 1024 * 1024 + 17);
    const auto arquivo = pasta.escrever("dados.bin", dados);
    const std::int64_t inicio = 1000, tamanho = 2 * 1024 * 1024 + 5;
    for (std::int64_t pedaco : {777LL, 4096LL, 1'000'000LL, 5LL * 1024 * 1024}) {
        TrechoDeArquivo trecho(arquivo, inicio, tamanho);
        trecho.abrir();
        EXPECT_TRUE(trecho.temBytes());
        const std::string lido = lerTudo(trecho, pedaco);
        EXPECT_EQ(lido, dados.substr(inicio, tamanho));
        EXPECT_EQ(trecho.pronto(), MD5::trecho(arquivo, inicio, tamanho)) << pedaco;
        EXPECT_EQ(trecho.estado(), Estado::noFim);
        EXPECT_FALSE(trecho.temBytes());
        std::uint8_t byte;
        EXPECT_EQ(trecho.ler(&byte, 1), 0);
    }
}

TEST(TrechoDeArquivo, UmaLeituraEntregaNoMaximoUmMiB) {
    FeskTestes::PastaTemporaria pasta;
    const auto arquivo = pasta.escrever("dados.bin", bytesAleatorios(3 * 1024 * 1024));
    TrechoDeArquivo trecho(arquivo, 0, 3 * 1024 * 1024);
    trecho.abrir();
    std::vector<std::uint8_t> buffer(2 * 1024 * 1024);
    EXPECT_EQ(trecho.ler(buffer.data(), static_cast<std::int64_t>(buffer.size())),
              TrechoDeArquivo::maiorLeitura);
    EXPECT_FALSE(trecho.pronto());
}

TEST(TrechoDeArquivo, TrechoVazioTemOMD5DeNenhumByte) {
    FeskTestes::PastaTemporaria pasta;
    const auto arquivo = pasta.escrever("vazio", "");
    TrechoDeArquivo trecho(arquivo, 0, 0);
    trecho.abrir();
    EXPECT_FALSE(trecho.temBytes());
    std::uint8_t byte;
    EXPECT_EQ(trecho.ler(&byte, 1), 0);
    EXPECT_EQ(trecho.pronto(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(trecho.estado(), Estado::noFim);
}

TEST(TrechoDeArquivo, ArquivoQueEncolheuFalhaComONomeDoArquivo) {
    FeskTestes::PastaTemporaria pasta;
    const auto arquivo = pasta.escrever("foto.jpg", bytesAleatorios(64 * 1024));
    TrechoDeArquivo trecho(arquivo, 0, 64 * 1024);
    trecho.abrir();
    std::vector<std::uint8_t> buffer(16 * 1024);
    ASSERT_EQ(trecho.ler(buffer.data(), 16 * 1024), 16 * 1024);
    std::filesystem::resize_file(arquivo, 20 * 1024);
    ASSERT_EQ(trecho.ler(buffer.data(), 16 * 1024), 4 * 1024);
    EXPECT_EQ(trecho.ler(buffer.data(), 16 * 1024), -1);
    EXPECT_EQ(trecho.estado(), Estado::erro);
    EXPECT_FALSE(trecho.temBytes());
    EXPECT_EQ(trecho.ler(buffer.data(), 16 * 1024), -1);
    try {
        std::rethrow_exception(trecho.erro());
    } catch (const ErroDrive& erro) {
        EXPECT_EQ(erro.mensagem, "foto.jpg mudou durante o envio");
        EXPECT_EQ(erro.status, 0);
    }
    trecho.fechar();
    EXPECT_EQ(trecho.estado(), Estado::erro);
}

TEST(TrechoDeArquivo, ArquivoAusenteDeixaOFluxoEmErro) {
    TrechoDeArquivo trecho("/nao/existe", 0, 10);
    trecho.abrir();
    EXPECT_EQ(trecho.estado(), Estado::erro);
    EXPECT_THROW(std::rethrow_exception(trecho.erro()), std::filesystem::filesystem_error);
    std::uint8_t byte;
    EXPECT_EQ(trecho.ler(&byte, 1), -1);
}

TEST(TrechoDeArquivo, FecharDepoisDoFim) {
    FeskTestes::PastaTemporaria pasta;
    const auto arquivo = pasta.escrever("a", "abc");
    TrechoDeArquivo trecho(arquivo, 0, 3);
    trecho.abrir();
    lerTudo(trecho, 10);
    trecho.fechar();
    EXPECT_EQ(trecho.estado(), Estado::fechado);
    EXPECT_EQ(trecho.pronto(), MD5::hex(std::span<const std::uint8_t>(
                                   reinterpret_cast<const std::uint8_t*>("abc"), 3)));
}
