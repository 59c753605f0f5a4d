#include "FeskCore/PutEmFluxo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "BytesAleatorios.h"
#include "EsperarAte.h"
#include "FeskCore/Base/Tarefa.h"
#include "FeskCore/ErroDrive.h"
#include "FeskCore/MD5.h"
#include "PastaTemporaria.h"
#include "ServicoLocal.h"

using namespace FeskCore;
using FeskTestes::bytesAleatorios;

namespace {

class PutEmFluxoTeste : public ::testing::Test {
protected:
    // A one-request storage address for a file of `tamanho` bytes.
    Url destino(std::int64_t tamanho) {
        const auto api = servico.api();
        const auto pasta = api.pasta("teste", std::nullopt).folderId;
        const auto registros = api.registrar(
            pasta, {ArquivoLocal{.url = "x", .caminho = "x.bin", .tamanho = tamanho}}, {});
        return *Url::ler(*registros.at(0).url);
    }

    PutEmFluxo::Resposta enviar(const std::filesystem::path& arquivo, std::int64_t inicio,
                                std::int64_t tamanho, Sessao::Progresso progresso = {}) {
        PutEmFluxo put(arquivo, inicio, tamanho, std::move(progresso));
        return put.enviar({.url = destino(tamanho), .tempoLimite = 30}, sessao);
    }

    FeskTestes::PastaTemporaria pasta;
    FeskTestes::ServicoLocal servico;
    Sessao sessao;
};

}  // namespace

TEST_F(PutEmFluxoTeste, EnviaOTrechoEOMD5BateComOEtag) {
    const std::string dados = bytesAleatorios(5 * 1024 * 1024 + 3);
    const auto arquivo = pasta.escrever("a.bin", dados);
    std::int64_t ultimoTotal = 0, somaDosDeltas = 0;
    const std::int64_t inicio = 1024 * 1024 + 1, tamanho = 3 * 1024 * 1024;
    const auto resposta = enviar(arquivo, inicio, tamanho, [&](std::int64_t total, std::int64_t d) {
        ultimoTotal = total;
        somaDosDeltas += d;
    });
    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(resposta.md5, MD5::trecho(arquivo, inicio, tamanho));
    EXPECT_EQ(resposta.etag, resposta.md5);
    EXPECT_EQ(ultimoTotal, tamanho);
    EXPECT_EQ(somaDosDeltas, tamanho);
}

TEST_F(PutEmFluxoTeste, ArquivoVazioTemMD5EEtagIguais) {
    const auto arquivo = pasta.escrever("vazio", "");
    const auto resposta = enviar(arquivo, 0, 0);
    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(resposta.md5, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(resposta.etag, resposta.md5);
}

TEST_F(PutEmFluxoTeste, EtagSemAspasEmMinusculasOuAusente) {
    const auto arquivo = pasta.escrever("a", "abc");
    servico->programar({.rota = "put", .etag = "\"900150983CD24FB0D6963F7D28E17F72\""});
    EXPECT_EQ(enviar(arquivo, 0, 3).etag, "900150983cd24fb0d6963f7d28e17f72");
    servico->programar({.rota = "put", .aPartirDe = 2, .etag = ""});
    const auto semEtag = enviar(arquivo, 0, 3);
    EXPECT_EQ(semEtag.status, 200);
    EXPECT_EQ(semEtag.etag, std::nullopt);
    EXPECT_EQ(semEtag.md5, "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(PutEmFluxoTeste, RespostaDeErroVoltaComoResposta) {
    const auto arquivo = pasta.escrever("a", "abc");
    servico->programar({.rota = "put", .status = 403});
    EXPECT_EQ(enviar(arquivo, 0, 3).status, 403);
}

TEST_F(PutEmFluxoTeste, ArquivoQueEncolheDuranteOEnvioFalhaComOErroDoFluxo) {
    const auto arquivo = pasta.escrever("video.mp4", bytesAleatorios(4 * 1024 * 1024));
    servico->programar({.rota = "put", .bytesPorSegundo = 8 * 1024 * 1024});
    bool encolheu = false;
    try {
        enviar(arquivo, 0, 4 * 1024 * 1024, [&](std::int64_t total, std::int64_t) {
            if (!encolheu && total > 0) {
                std::filesystem::resize_file(arquivo, 1024);
                encolheu = true;
            }
        });
        FAIL() << "the PUT should have failed";
    } catch (const ErroDrive& erro) {
        EXPECT_EQ(erro.mensagem, "video.mp4 mudou durante o envio");
        EXPECT_EQ(erro.status, 0);
    }
}

TEST_F(PutEmFluxoTeste, CancelarATarefaInterrompeOEnvio) {
    const std::int64_t tamanho = 4 * 1024 * 1024;
    const auto arquivo = pasta.escrever("a.bin", bytesAleatorios(tamanho));
    const Url url = destino(tamanho);
    servico->programar({.rota = "put", .bytesPorSegundo = 256 * 1024});
    std::stop_source fonte;
    Tarefa::Escopo escopo(fonte.get_token());
    PutEmFluxo put(arquivo, 0, tamanho, [&](std::int64_t total, std::int64_t) {
        if (total > 0) fonte.request_stop();
    });
    EXPECT_THROW(put.enviar({.url = url}, sessao), Cancelado);
    // At that rate the whole body would take 16 s: the transfer stopped long before.
    FeskTestes::esperarAte([&] { return servico->pedidos("put").size() == 1; });
    EXPECT_LT(servico->pedidos("put").at(0).bytesDoCorpo, tamanho);
}

TEST_F(PutEmFluxoTeste, CorpoPedidoDeNovoComecaDoPrimeiroByte) {
    // A redirect makes the client send the body a second time; the digest reported is that of
    // the second pass alone.
    const std::string dados = bytesAleatorios(2 * 1024 * 1024);
    const auto arquivo = pasta.escrever("a.bin", dados);
    const Url final = destino(static_cast<std::int64_t>(dados.size()));
    httplib::Server desvio;
    desvio.set_keep_alive_max_count(1);
    desvio.Put("/desvio", [&](const httplib::Request&, httplib::Response& resposta) {
        resposta.status = 307;
        resposta.set_header("Location", final.texto());
    });
    const int porta = desvio.bind_to_any_port("127.0.0.1");
    std::thread escuta([&] { desvio.listen_after_bind(); });

    std::int64_t somaDosDeltas = 0;
    PutEmFluxo put(arquivo, 0, static_cast<std::int64_t>(dados.size()),
                   [&](std::int64_t, std::int64_t delta) { somaDosDeltas += delta; });
    const auto resposta = put.enviar(
        {.url = *Url::ler("http://127.0.0.1:" + std::to_string(porta) + "/desvio")}, sessao);
    desvio.stop();
    escuta.join();

    EXPECT_EQ(resposta.status, 200);
    EXPECT_EQ(resposta.md5, MD5::arquivo(arquivo, 8 * 1024 * 1024));
    EXPECT_EQ(resposta.etag, resposta.md5);
    EXPECT_EQ(servico->pedidos("put").size(), 1u);
    EXPECT_EQ(somaDosDeltas, static_cast<std::int64_t>(dados.size()));
}

TEST_F(PutEmFluxoTeste, RespostaAntesDoFimDoCorpoNaoTemMD5) {
    // A bare server that answers as soon as the headers are in, then drains the rest so the
    // client reads the answer instead of a reset connection.
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{
        .sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(::listen(escuta, 1), 0);
    socklen_t tamanhoDoEndereco = sizeof endereco;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanhoDoEndereco);
    std::jthread servidor([escuta] {
        const int conexao = ::accept(escuta, nullptr, nullptr);
        std::string recebido;
        char buffer[64 * 1024];
        while (recebido.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::read(conexao, buffer, sizeof buffer);
            if (n <= 0) break;
            recebido.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string_view resposta =
            "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::write(conexao, resposta.data(), resposta.size());
        while (::read(conexao, buffer, sizeof buffer) > 0) {
        }
        ::close(conexao);
        ::close(escuta);
    });
    const auto arquivo = pasta.escrever("a.bin", bytesAleatorios(32 * 1024 * 1024));
    PutEmFluxo put(arquivo, 0, 32 * 1024 * 1024, {});
    const auto resposta = put.enviar(
        {.url = *Url::ler("http://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/")},
        sessao);
    EXPECT_EQ(resposta.status, 413);
    EXPECT_EQ(resposta.md5, std::nullopt);
}
