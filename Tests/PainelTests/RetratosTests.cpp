// The screenshot set.
#include <QImage>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "ComPainel.h"
#include "ConferenciaDeRetratos.h"
#include "FeskNotch/Modelo/CorDestaque.h"
#include "FeskNotch/Painel/Retratos.h"
#include "PastaTemporaria.h"

using namespace FeskNotch;
using FeskTestes::PastaTemporaria;

namespace {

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

        EXPECT_EQ(linhas(erro), FeskTestes::linhasDeRetratoEsperadas()) << "and no other line";
        ASSERT_EQ(FeskTestes::nomesEm(pasta), FeskTestes::nomesDosRetratos());

        std::map<std::string, QImage> imagens;
        for (const auto& [nome, tamanho] : FeskTestes::retratosEsperados()) {
            SCOPED_TRACE(nome);
            const QImage imagem =
                FeskTestes::conferirRetrato(pasta / (nome + ".png"), tamanho, limpos);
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
    EXPECT_EQ(FeskTestes::nomesEm(pasta).size(), 17u)
        << "sixteen names and the other file, no leftovers";
}

}  // namespace
