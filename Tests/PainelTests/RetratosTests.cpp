// The screenshot set.
#include <QImage>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "ComPainel.h"
#include "FeskNotch/Modelo/CorDestaque.h"
#include "FeskNotch/Painel/Retratos.h"
#include "PastaTemporaria.h"

using namespace FeskNotch;
using FeskTestes::PastaTemporaria;

namespace {

// Pixel sizes with the margin at a 180 × 22 screen without a notch, in the order of rendering.
const std::vector<std::pair<std::string, QSize>> retratos = {
    {"1-recolhido-enviando", {552, 164}},
    {"2-espiando", {952, 332}},
    {"3-soltar", {792, 420}},
    {"4-nome", {912, 508}},
    {"5-fila", {1112, 974}},
    {"6-feito", {992, 544}},
    {"7-busca", {1112, 804}},
    {"8-enviado", {552, 164}},
    {"16-salvar", {1112, 552}},
    {"9-ajustes", {1112, 602}},
    {"10-onde-salvar", {992, 592}},
    {"11-ajustes-envio", {1112, 666}},
    {"12-ajustes-conta", {1112, 682}},
    {"14-ajustes-cartao", {1112, 610}},
    {"15-ajustes-geral", {1112, 950}},
    {"13-fila-azul", {1112, 974}},
};

std::set<std::string> arquivosEm(const std::filesystem::path& pasta) {
    std::set<std::string> nomes;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta))
        nomes.insert(entrada.path().filename().string());
    return nomes;
}

std::vector<std::string> linhas(const std::string& texto) {
    std::vector<std::string> saida;
    std::istringstream fluxo(texto);
    for (std::string linha; std::getline(fluxo, linha);)
        saida.push_back(linha);
    return saida;
}

class RetratosTest : public testing::Test {
protected:
    ~RetratosTest() override { CorDestaque::atual = CorDestaque::azul; }

    // Runs the renderer; what it wrote on the standard error.
    std::string gerar(const std::filesystem::path& pasta, bool limpos) {
        testing::internal::CaptureStderr();
        resultado = Retratos::gerar(pasta, geometria, falso.ambiente(), limpos);
        return testing::internal::GetCapturedStderr();
    }

    FeskTestes::CasaTemporaria casa;
    FeskTestes::AmbienteFalso falso;
    FeskTestes::GeometriaDeTeste geometria{{180, 22}, false};
    PastaTemporaria saida;
    bool resultado = false;
};

TEST_F(RetratosTest, WritesTheSixteenPicturesInOrderAtTheirSizesEachDrawn) {
    const QByteArray configuracao = qgetenv("XDG_CONFIG_HOME");
    for (const bool limpos : {false, true}) {
        SCOPED_TRACE(limpos ? "limpos" : "with margin");
        CorDestaque::atual = CorDestaque::verde;
        const auto pasta = saida / (limpos ? "limpos" : "a/b");
        const std::string erro = gerar(pasta, limpos);
        EXPECT_TRUE(resultado);
        EXPECT_EQ(qgetenv("XDG_CONFIG_HOME"), configuracao) << "the user's places come back";

        std::vector<std::string> esperadas;
        std::set<std::string> nomes;
        for (const auto& [nome, tamanho] : retratos) {
            esperadas.insert(esperadas.end(), {"retrato " + nome, "render"});
            nomes.insert(nome + ".png");
        }
        EXPECT_EQ(linhas(erro), esperadas);
        ASSERT_EQ(arquivosEm(pasta), nomes);

        const int margem = limpos ? 0 : 80;
        const QColor fundo = limpos ? QColor(Qt::transparent) : QColor(209, 209, 209);
        std::map<std::string, QImage> imagens;
        for (const auto& [nome, tamanho] : retratos) {
            SCOPED_TRACE(nome);
            QImage imagem(QString::fromStdString((pasta / (nome + ".png")).string()));
            imagem = imagem.convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(imagem.size(), limpos ? tamanho - QSize(160, 120) : tamanho);
            EXPECT_EQ(imagem.pixelColor(0, imagem.height() - 1), fundo);
            EXPECT_EQ(imagem.pixelColor(imagem.width() - 1, imagem.height() - 1), fundo);

            // The outline's body, without the flaps and the bottom corners (radius 8 on the
            // small collapsed outlines, else 26): black in good part, with something drawn on it.
            const int raio = tamanho.height() == 164 ? 8 : 26;
            const QRect corpo(margem / 2 + 16, 0, imagem.width() - margem - 32,
                              imagem.height() - (limpos ? 0 : 120) - 2 * 2 * raio);
            int pretos = 0;
            int outros = 0;
            for (int y = corpo.top(); y <= corpo.bottom(); ++y) {
                for (int x = corpo.left(); x <= corpo.right(); ++x)
                    ++(imagem.pixel(x, y) == qRgb(0, 0, 0) ? pretos : outros);
            }
            EXPECT_GT(pretos * 5, pretos + outros) << "the outline's black is missing";
            EXPECT_GT(outros, 0) << "nothing drawn on the outline";
            for (const auto& [outro, imagemOutra] : imagens)
                EXPECT_NE(imagem, imagemOutra) << "the same picture as " << outro;
            imagens.emplace(nome, imagem);
            if (const QString vistas = qEnvironmentVariable("FESK_VISTAS_PNG"); !vistas.isEmpty())
                imagem.save(vistas + "/retratos-" + (limpos ? "limpos-" : "") +
                            QString::fromStdString(nome) + ".png");
        }
    }
    EXPECT_EQ(CorDestaque::atual, CorDestaque::azul) << "as the last picture set it";
}

TEST_F(RetratosTest, AFolderUnderARegularFileFailsAndWritesNothing) {
    const auto arquivo = saida.escrever("arquivo", "x");
    const std::string erro = gerar(arquivo / "retratos", false);
    EXPECT_FALSE(resultado);
    EXPECT_TRUE(std::filesystem::is_regular_file(arquivo));
    EXPECT_NE(erro.find("could not make " + (arquivo / "retratos").string()), std::string::npos);
    EXPECT_NE(
        erro.find("could not write " + (arquivo / "retratos" / "15-ajustes-geral.png").string()),
        std::string::npos);
}

TEST_F(RetratosTest, NamesTakenAreReplacedOrReportedAndOtherFilesStay) {
    const auto pasta = saida / "retratos";
    std::filesystem::create_directories(pasta / "4-nome.png");
    const auto alvo = saida.escrever("alvo.png", "alvo");
    std::filesystem::create_symlink(alvo, pasta / "5-fila.png");
    saida.escrever("retratos/outro.txt", "fica");
    saida.escrever("retratos/6-feito.png", "velho");

    const std::string erro = gerar(pasta, true);
    EXPECT_FALSE(resultado);
    EXPECT_NE(erro.find("could not write " + (pasta / "4-nome.png").string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(pasta / "4-nome.png"));
    EXPECT_EQ(FeskTestes::lerArquivo(alvo), "alvo") << "the link is replaced, not written through";
    EXPECT_FALSE(std::filesystem::is_symlink(pasta / "5-fila.png"));
    EXPECT_FALSE(QImage(QString::fromStdString((pasta / "5-fila.png").string())).isNull());
    EXPECT_FALSE(QImage(QString::fromStdString((pasta / "6-feito.png").string())).isNull());
    EXPECT_EQ(FeskTestes::lerArquivo(pasta / "outro.txt"), "fica");
    EXPECT_EQ(arquivosEm(pasta).size(), 17u) << "sixteen names and the other file, no leftovers";
}

}  // namespace
