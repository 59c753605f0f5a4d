// The notch's size and the brightness of the desktop picture behind it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QUrl>
#include <cstdlib>

#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/Geometria.h"
#include "PastaTemporaria.h"
#include "ProcessoDeFundo.h"
#include "TelaVirtual.h"

using namespace FeskNotch;

namespace {

// A picture whose top `alto` rows are `cimaCor` and the rest `baixoCor`.
QString figura(const FeskTestes::PastaTemporaria& pasta, const std::string& nome, QColor cimaCor,
               QColor baixoCor, int alto = 20, QSize tamanho = {400, 300}) {
    QImage imagem(tamanho, QImage::Format_ARGB32);
    imagem.fill(baixoCor);
    for (int y = 0; y < alto; ++y) {
        for (int x = 0; x < imagem.width(); ++x)
            imagem.setPixelColor(x, y, cimaCor);
    }
    const auto caminho = QString::fromStdString((pasta / nome).string());
    EXPECT_TRUE(imagem.save(caminho, "PNG"));
    return caminho;
}

// A geometry whose desktop picture is the test's.
class GeometriaComFundo : public Geometria {
public:
    using Geometria::Geometria;
    QString fundo;

protected:
    QString imagemDeFundo() const override { return fundo; }
};

TEST(Geometria, BeforeMeasuringAndOnTheOffscreenScreen) {
    GeometriaComFundo geometria;
    EXPECT_EQ(geometria.notch(), QSizeF(186, 32));
    EXPECT_FALSE(geometria.temNotch());
    EXPECT_EQ(geometria.tela(), nullptr);

    QSignalSpy notch(&geometria, &Geometria::alterouNotch);
    geometria.medir();
    EXPECT_EQ(geometria.tela(), QGuiApplication::primaryScreen());
    EXPECT_EQ(geometria.notch(), QSizeF(180, 22)) << "no bar: the least height";
    EXPECT_FALSE(geometria.temNotch());
    EXPECT_EQ(notch.count(), 1);
    geometria.medir();
    EXPECT_EQ(notch.count(), 1) << "no change, no signal";

    GeometriaComFundo espelho(QGuiApplication::screens().front());
    espelho.medir();
    EXPECT_EQ(espelho.tela(), QGuiApplication::screens().front());
}

TEST(Geometria, TheTopOfThePictureDecidesDarkText) {
    FeskTestes::PastaTemporaria pasta;
    const QColor branco(Qt::white), preto(Qt::black);
    struct Caso {
        const char* nome;
        QString arquivo;
        bool claro;
    };
    const auto nadaDeImagem = pasta.escrever("texto.png", "não é uma imagem");
    const std::vector<Caso> casos = {
        {"white", figura(pasta, "branca.png", branco, branco), true},
        {"black", figura(pasta, "preta.png", preto, preto), false},
        // The strip is 4% of the height: 12 of 300 rows.
        {"only the top strip light", figura(pasta, "faixa.png", branco, preto, 12), true},
        {"dark top over a light rest", figura(pasta, "baixo.png", preto, branco, 12), false},
        {"grey 150 is not light enough",
         figura(pasta, "g150.png", QColor(150, 150, 150), QColor(150, 150, 150)), false},
        {"grey 160 is", figura(pasta, "g160.png", QColor(160, 160, 160), QColor(160, 160, 160)),
         true},
        {"transparent counts as black",
         figura(pasta, "transparente.png", QColor(255, 255, 255, 0), QColor(255, 255, 255, 0)),
         false},
        {"a large picture is read small",
         figura(pasta, "grande.jpg", branco, preto, 200, {4000, 2500}), true},
        {"not a picture", QString::fromStdString(nadaDeImagem.string()), false},
        {"missing", QString::fromStdString((pasta / "nada.png").string()), false},
        {"none", QString(), false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(Geometria::altoClaro(caso.arquivo), caso.claro);
        GeometriaComFundo geometria;
        geometria.fundo = caso.arquivo;
        QSignalSpy mudou(&geometria, &Geometria::alterouTextoEscuroNaBarra);
        geometria.medir();
        EXPECT_EQ(geometria.textoEscuroNaBarra(), caso.claro);
        EXPECT_EQ(mudou.count(), caso.claro ? 1 : 0);
    }
}

// GNOME's settings in a key file of the test's home, read through gsettings.
class FundoDoGnome : public testing::Test {
protected:
    FundoDoGnome() {
        const char* anterior = std::getenv("GSETTINGS_BACKEND");
        if (anterior) anterior_ = anterior;
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
    }
    ~FundoDoGnome() override {
        if (anterior_) {
            setenv("GSETTINGS_BACKEND", anterior_->c_str(), 1);
        } else {
            unsetenv("GSETTINGS_BACKEND");
        }
    }

    static void definir(const std::string& esquema, const std::string& chave,
                        const std::string& valor) {
        FeskTestes::ProcessoDeFundo gsettings({"gsettings", "set", esquema, chave, valor});
        EXPECT_EQ(gsettings.esperarFim(), 0) << chave;
    }

    std::optional<std::string> anterior_;
    FeskTestes::CasaTemporaria casa;
    FeskTestes::PastaTemporaria pasta;
};

TEST_F(FundoDoGnome, ThePictureOfTheCurrentColourScheme) {
    const auto claro = figura(pasta, "claro.png", Qt::white, Qt::white);
    const auto escuro = figura(pasta, "escuro.png", Qt::black, Qt::black);
    definir("org.gnome.desktop.background", "picture-uri",
            "'" + QUrl::fromLocalFile(claro).toString().toStdString() + "'");
    definir("org.gnome.desktop.background", "picture-uri-dark",
            "'" + QUrl::fromLocalFile(escuro).toString().toStdString() + "'");
    Geometria geometria;
    geometria.medir();
    EXPECT_TRUE(geometria.textoEscuroNaBarra());

    definir("org.gnome.desktop.interface", "color-scheme", "'prefer-dark'");
    geometria.medir();
    EXPECT_FALSE(geometria.textoEscuroNaBarra());

    definir("org.gnome.desktop.background", "picture-uri-dark",
            "'" + QUrl::fromLocalFile(claro).toString().toStdString() + "'");
    geometria.medir();
    EXPECT_TRUE(geometria.textoEscuroNaBarra()) << "the dark scheme's own picture";

    definir("org.gnome.desktop.background", "picture-uri-dark", "'https://exemplo.test/x.png'");
    geometria.medir();
    EXPECT_FALSE(geometria.textoEscuroNaBarra()) << "no local picture";

    definir("org.gnome.desktop.interface", "color-scheme", "'default'");
    geometria.medir();
    EXPECT_TRUE(geometria.textoEscuroNaBarra());
    definir("org.gnome.desktop.background", "picture-uri", "''");
    geometria.medir();
    EXPECT_FALSE(geometria.textoEscuroNaBarra()) << "none set";
}

TEST(GeometriaNoX11, TheNotchIsAsHighAsTheBarReservesAtLeast22) {
    struct Caso {
        const char* nome;
        std::optional<std::string> areaDeTrabalho;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {"a bar of 27", "0, 27, 1280, 773", "180 27 0"},
        {"a thin bar", "0, 10, 1280, 790", "180 22 0"},
        {"no work area", std::nullopt, "180 22 0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::TelaVirtual tela;
        if (caso.areaDeTrabalho) {
            FeskTestes::ProcessoDeFundo xprop({"xprop", "-display", tela.display(), "-root", "-f",
                                               "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                                               *caso.areaDeTrabalho});
            ASSERT_EQ(xprop.esperarFim(), 0);
        }
        FeskTestes::ProcessoDeFundo medida(
            {FESK_MEDIR_GEOMETRIA}, {{"DISPLAY", tela.display()}, {"GSETTINGS_BACKEND", "memory"}});
        EXPECT_EQ(medida.linha(60), caso.esperado);
    }
}

}  // namespace
