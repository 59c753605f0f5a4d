#include "FeskCore/Miniatura.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "FeskCore/Base/Sessao.h"
#include "FeskCore/Base/Url.h"
#include "FeskCore/DriveAPI.h"
#include "PastaTemporaria.h"
#include "Servidor.h"
#include "TempoFalso.h"

using namespace FeskCore;

namespace {

struct SoltarObjeto {
    void operator()(void* objeto) const { g_object_unref(objeto); }
};
using Imagem = std::unique_ptr<VipsImage, SoltarObjeto>;

// A colour image of random pixels: the worst case for a JPEG encoder.
Imagem ruido(int largura, int altura) {
    VipsImage* canais[3] = {};
    for (VipsImage*& canal : canais) {
        if (vips_gaussnoise(&canal, largura, altura, "sigma", 100.0, "mean", 128.0, nullptr) != 0)
            throw std::runtime_error(vips_error_buffer());
    }
    VipsImage* juntos = nullptr;
    VipsImage* bytes = nullptr;
    const bool falhou =
        vips_bandjoin(canais, &juntos, 3, nullptr) != 0 || vips_cast_uchar(juntos, &bytes, nullptr);
    for (VipsImage* canal : canais)
        g_object_unref(canal);
    if (juntos) g_object_unref(juntos);
    if (falhou) throw std::runtime_error(vips_error_buffer());
    return Imagem(bytes);
}

// `opcoes` in the library's "[name=value]" form.
void salvar(const Imagem& imagem, const std::filesystem::path& caminho, const char* opcoes = "") {
    if (vips_image_write_to_file(imagem.get(), (caminho.string() + opcoes).c_str(), nullptr) != 0)
        throw std::runtime_error(vips_error_buffer());
}

struct Jpeg {
    int largura;
    int altura;
    int quantizacao;  // first luminance quantization value, set by the encoder's quality
};

// Decodes the thumbnail as a real JPEG and reads the quality it was encoded with.
std::optional<Jpeg> decodificar(const std::string& dados) {
    Imagem imagem(vips_image_new_from_buffer(dados.data(), dados.size(), "", nullptr));
    if (!imagem) return std::nullopt;
    const char* carregador = nullptr;
    if (vips_image_get_string(imagem.get(), "vips-loader", &carregador) != 0 ||
        std::string(carregador) != "jpegload_buffer")
        return std::nullopt;
    // Every avg() forces a full decode, so a damaged stream fails here.
    double media = 0;
    if (vips_avg(imagem.get(), &media, nullptr) != 0) return std::nullopt;
    for (std::size_t i = 2; i + 5 < dados.size();) {
        if (static_cast<unsigned char>(dados[i]) != 0xFF) return std::nullopt;
        const auto marcador = static_cast<unsigned char>(dados[i + 1]);
        const std::size_t tamanho = static_cast<unsigned char>(dados[i + 2]) * 256u +
                                    static_cast<unsigned char>(dados[i + 3]);
        if (marcador == 0xDB) {
            return Jpeg{imagem->Xsize, imagem->Ysize, static_cast<unsigned char>(dados[i + 5])};
        }
        i += 2 + tamanho;
    }
    return std::nullopt;
}

// The encoder scales the standard tables by quality; the first luminance value is 16 scaled.
int quantizacaoDe(int qualidade) {
    const int escala = qualidade < 50 ? 5000 / qualidade : 200 - 2 * qualidade;
    return (16 * escala + 50) / 100;
}

class MiniaturaJpeg : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(vips_init("fesk-testes"), 0);
        pasta_ = new FeskTestes::PastaTemporaria();
        // Fast PNG compression: noise does not compress anyway.
        salvar(ruido(800, 600), *pasta_ / "ruido.png", "[compression=1]");
        salvar(ruido(90, 60), *pasta_ / "pequena.png");
        const Imagem retrato = ruido(200, 600);
        for (const char* nome : {"retrato.jpg", "retrato.webp", "retrato.tif", "retrato.gif"})
            salvar(retrato, *pasta_ / nome);
        const std::string comando =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            "testsrc=duration=1:size=640x480:rate=10 -pix_fmt yuv420p '" +
            (*pasta_ / "clipe.mp4").string() + "'";
        ASSERT_EQ(std::system(comando.c_str()), 0);
        std::filesystem::copy_file(*pasta_ / "clipe.mp4", *pasta_ / "CLIPE.MOV");
        const std::string retratoJpeg = FeskTestes::lerArquivo(*pasta_ / "retrato.jpg");
        pasta_->escrever("cortada.jpg",
                         std::string_view(retratoJpeg).substr(0, retratoJpeg.size() / 2));
        pasta_->escrever("texto.jpg", "isto nao e uma imagem\n");
        pasta_->escrever("texto.mp4", "isto nao e um video\n");
        pasta_->escrever("vazio.png", "");
        pasta_->escrever("notas.txt", "nada\n");
    }
    static void TearDownTestSuite() {
        delete pasta_;
        pasta_ = nullptr;
    }
    static std::filesystem::path arquivo(const char* nome) { return *pasta_ / nome; }

    static inline FeskTestes::PastaTemporaria* pasta_ = nullptr;
};

class EnvioDeMiniatura : public MiniaturaJpeg {
protected:
    std::vector<DriveLocal::Pedido> puts() const {
        std::vector<DriveLocal::Pedido> saida = servidor.pedidos();
        std::erase_if(saida, [](const DriveLocal::Pedido& p) { return p.metodo != "PUT"; });
        return saida;
    }

    FeskTestes::PastaTemporaria dados;
    DriveLocal::Servidor servidor{DriveLocal::Configuracao{.pasta = dados.caminho()}};
    FeskTestes::ComTempoFalso tempo;
    std::shared_ptr<Sessao> sessao = std::make_shared<Sessao>();
    // Under a path prefix, so that a relative storage address must be resolved against it.
    DriveAPI api{*Url::ler(servidor.base() + "prefixo/"), "fsk_chave-de-teste", sessao};
    std::string pasta = servidor.criarPasta("Férias");
};

}  // namespace

TEST(Miniatura, CabeOlhaSoAUltimaExtensaoSemDiferencaDeCaixa) {
    const struct {
        const char* nome;
        bool cabe;
    } casos[] = {
        {"/fotos/praia.jpg", true},      {"/fotos/PRAIA.JPG", true},
        {"/videos/festa.Mp4", true},     {"/raw/IMG_0001.cr3", true},
        {"/raw/DSC_0001.3fr", true},     {"/fotos/casa.heic", true},
        {"/videos/00001.MTS", true},     {"/docs/notas.txt", false},
        {"/docs/LEIAME", false},         {"/pacotes/fotos.tar.gz", false},
        {"/fotos/praia.jpg.txt", false}, {"/fotos.jpg/leiame", false},
        {"/fotos/ponto.", false},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(Miniatura::cabe(caso.nome), caso.cabe) << caso.nome;
    EXPECT_EQ(Miniatura::extensoes().size(), 33u);
}

TEST_F(MiniaturaJpeg, FotosEVideosViramJpegDeNoMaximo320) {
    const struct {
        const char* nome;
        int largura;
        int altura;
    } casos[] = {
        {"ruido.png", 320, 240},    {"pequena.png", 90, 60},   {"retrato.jpg", 107, 320},
        {"retrato.webp", 107, 320}, {"retrato.tif", 107, 320}, {"retrato.gif", 107, 320},
        {"clipe.mp4", 320, 240},    {"CLIPE.MOV", 320, 240},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::optional<std::string> dados = Miniatura::jpeg(arquivo(caso.nome));
        ASSERT_TRUE(dados);
        EXPECT_LE(dados->size(), Miniatura::bytesMaximos);
        const std::optional<Jpeg> jpeg = decodificar(*dados);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->largura, caso.largura);
        EXPECT_EQ(jpeg->altura, caso.altura);
        EXPECT_EQ(jpeg->quantizacao, quantizacaoDe(78));
    }
}

TEST_F(MiniaturaJpeg, BaixaAQualidadeAteCaberEDesisteDepoisDe045) {
    const std::optional<std::string> em078 = Miniatura::jpeg(arquivo("ruido.png"));
    ASSERT_TRUE(em078);
    const std::optional<std::string> em060 =
        Miniatura::jpeg(arquivo("ruido.png"), em078->size() - 1);
    ASSERT_TRUE(em060);
    const std::optional<std::string> em045 =
        Miniatura::jpeg(arquivo("ruido.png"), em060->size() - 1);
    ASSERT_TRUE(em045);
    EXPECT_FALSE(Miniatura::jpeg(arquivo("ruido.png"), em045->size() - 1));

    const struct {
        const std::string& dados;
        int qualidade;
    } casos[] = {{*em078, 78}, {*em060, 60}, {*em045, 45}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.qualidade);
        const std::optional<Jpeg> jpeg = decodificar(caso.dados);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->quantizacao, quantizacaoDe(caso.qualidade));
        EXPECT_EQ(jpeg->largura, 320);
    }
}

TEST_F(MiniaturaJpeg, ArquivoQueNaoSeDeixaDesenharNaoTemMiniaturaNemMensagem) {
    const struct {
        const char* nome;
        bool temMiniatura;
    } casos[] = {
        {"texto.jpg", false},
        {"texto.mp4", false},
        {"vazio.png", false},
        {"notas.txt", false},
        {"sumiu.jpg", false},
        // What can be decoded of a damaged photo is still drawn, quietly.
        {"cortada.jpg", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        testing::internal::CaptureStderr();
        const std::optional<std::string> dados = Miniatura::jpeg(arquivo(caso.nome));
        const std::string mensagens = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dados.has_value(), caso.temMiniatura);
        EXPECT_EQ(mensagens, "");
    }
}

TEST_F(EnvioDeMiniatura, EnviaAMiniaturaAoEnderecoDoServicoEAvisaQueFicouPronta) {
    for (const char* nome : {"retrato.jpg", "clipe.mp4"}) {
        SCOPED_TRACE(nome);
        servidor.limparPedidos();
        const std::string id = servidor.guardar(pasta, nome, "conteudo");
        const std::optional<std::string> esperada = Miniatura::jpeg(arquivo(nome));
        ASSERT_TRUE(esperada);

        enviarMiniatura(api, *sessao, id, arquivo(nome));

        EXPECT_EQ(servidor.miniatura(id), esperada);
        EXPECT_TRUE(servidor.arquivo(pasta, nome)->miniatura);
        const auto pedidosDeDestino = servidor.pedidos("step:thumb");
        ASSERT_EQ(pedidosDeDestino.size(), 1u);
        EXPECT_EQ(nlohmann::json::parse(pedidosDeDestino[0].corpo),
                  (nlohmann::json{{"step", "thumb"}, {"fileId", id}, {"size", esperada->size()}}));
        const auto enviados = puts();
        ASSERT_EQ(enviados.size(), 1u);
        EXPECT_TRUE(enviados[0].caminho.starts_with("/prefixo/armazem/")) << enviados[0].caminho;
        EXPECT_EQ(servidor.pedidos("step:thumbDone").size(), 1u);
    }
}

TEST_F(EnvioDeMiniatura, EnderecoAbsolutoSegueComoVeioComOsCabecalhosDoServico) {
    const std::string id = servidor.guardar(pasta, "retrato.jpg", "conteudo");
    const nlohmann::json destino = {
        {"url", servidor.base() + "armazem/00ff"},
        {"headers", {{"Content-Type", "image/jpeg"}, {"x-fesk-teste", "sim"}}}};
    servidor.programar({.rota = "step:thumb", .corpo = destino.dump()});

    enviarMiniatura(api, *sessao, id, arquivo("retrato.jpg"));

    const auto enviados = puts();
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].caminho, "/armazem/00ff");
    EXPECT_EQ(enviados[0].cabecalhos.at("content-type"), "image/jpeg");
    EXPECT_EQ(enviados[0].cabecalhos.at("x-fesk-teste"), "sim");
    EXPECT_EQ(enviados[0].bytesDoCorpo,
              static_cast<std::int64_t>(Miniatura::jpeg(arquivo("retrato.jpg"))->size()));
    // The storage does not know that token and refuses it: no "thumbDone" follows.
    EXPECT_TRUE(servidor.pedidos("step:thumbDone").empty());
}

TEST_F(EnvioDeMiniatura, CadaFalhaTerminaOTrabalhoEmSilencio) {
    const struct {
        const char* caso;
        const char* nome;
        std::optional<DriveLocal::Falha> falha;
        std::size_t pedidosDeDestino;
        bool enviou;
        std::size_t avisos;
    } casos[] = {
        {"extensão fora da tabela", "notas.txt", std::nullopt, 0, false, 0},
        {"arquivo que não se desenha", "texto.jpg", std::nullopt, 0, false, 0},
        {"thumb recusado", "retrato.jpg", DriveLocal::Falha{.rota = "step:thumb", .status = 404}, 1,
         0, 0},
        {"thumb fora do ar", "retrato.jpg",
         DriveLocal::Falha{.rota = "step:thumb", .vezes = 0, .status = 503}, 4, false, 0},
        {"endereço que não é URL", "retrato.jpg",
         DriveLocal::Falha{.rota = "step:thumb", .corpo = R"({"url": "http://[::1/armazem"})"}, 1,
         false, 0},
        {"PUT respondido com 403", "retrato.jpg",
         DriveLocal::Falha{.rota = "put-thumb", .status = 403}, 1, true, 0},
        // Every try dropped: the transport may try a fresh connection once by itself.
        {"PUT derrubado", "retrato.jpg",
         DriveLocal::Falha{.rota = "put-thumb", .vezes = 0, .derrubar = true}, 1, true, 0},
        {"thumbDone recusado", "retrato.jpg",
         DriveLocal::Falha{.rota = "step:thumbDone", .status = 404}, 1, true, 1},
    };
    const std::string id = servidor.guardar(pasta, "retrato.jpg", "conteudo");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        servidor.limparFalhas();
        servidor.limparPedidos();
        if (caso.falha) servidor.programar(*caso.falha);

        enviarMiniatura(api, *sessao, id, arquivo(caso.nome));

        EXPECT_EQ(servidor.pedidos("step:thumb").size(), caso.pedidosDeDestino);
        EXPECT_EQ(!puts().empty(), caso.enviou);
        EXPECT_EQ(servidor.pedidos("step:thumbDone").size(), caso.avisos);
        EXPECT_FALSE(servidor.arquivo(pasta, "retrato.jpg")->miniatura);
    }
}
