// The done screen.
#include <QDesktopServices>

#include "ComPainel.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Feito.h"
#include "Navegador.h"

using namespace FeskNotch;
using FeskTestes::clicar;
using FeskTestes::controle;
using FeskTestes::Navegador;
using FeskTestes::renderizar;

namespace {

class FeitoTest : public FeskTestes::ComPainel {
protected:
    FeitoTest() {
        modelo.feitoTitulo("Fotos salvo e conferido");
        modelo.feitoTexto(
            "Os 12 arquivos batem com o código e já podem ser restaurados. Levou 3 s.");
    }

    std::unique_ptr<Feito> feito() {
        auto vista = std::make_unique<Feito>(modelo);
        vista->setPalette(Color::paletaEscura());
        vista->resize(360, 174);
        return vista;
    }
};

TEST_F(FeitoTest, TheButtonOpensTheDrivePageOnlyForOneBackupAndAServerWithAHost) {
    EXPECT_EQ(controle(*feito(), "Abrir no fesk.drive"), nullptr) << "no single backup";

    modelo.feitoBackup("Fotos");
    auto vista = feito();
    auto escritos = FeskTestes::textos(*vista);
    ASSERT_GE(escritos.size(), 3u);
    EXPECT_EQ(escritos.front(), "Fotos salvo e conferido");
    EXPECT_EQ(escritos.back(), "Abrir no fesk.drive");
    EXPECT_EQ(QStringList(escritos.begin() + 1, escritos.end() - 1).join(' '),
              QString::fromStdString(modelo.feitoTexto()));
    renderizar(*vista, "vistas-feito");
    Navegador navegador;
    QDesktopServices::setUrlHandler("https", &navegador, "abrir");
    clicar(controle<Botao>(*vista, "Abrir no fesk.drive"));
    QDesktopServices::unsetUrlHandler("https");
    const auto endereco = Ajustes::painel("/drive");
    ASSERT_TRUE(endereco);
    ASSERT_EQ(navegador.abertos.size(), 1u);
    EXPECT_EQ(navegador.abertos[0], QUrl(QString::fromStdString(*endereco)));

    Ajustes::padrao().definirTexto("servidor", "sem-host");
    EXPECT_EQ(controle(*feito(), "Abrir no fesk.drive"), nullptr) << "a server without a host";
}

TEST_F(FeitoTest, ALongTitleStopsAtTwoLinesAndTheTextShowsWhole) {
    std::string titulo;
    std::string texto;
    for (int i = 0; i < 12; ++i) {
        titulo += "Pasta" + std::to_string(i) + " ";
        texto += "Ficaram de fora: " + std::to_string(i) + " <b>arquivos</b> ocultos. ";
    }
    modelo.feitoTitulo(titulo + "salvas");
    modelo.feitoTexto(texto);
    auto vista = feito();
    vista->resize(360, 400);
    const QStringList linhasDoTitulo = vista->titulo();
    ASSERT_EQ(linhasDoTitulo.size(), 2);
    EXPECT_TRUE(linhasDoTitulo[1].endsWith(QStringLiteral("…")));
    EXPECT_TRUE(linhasDoTitulo[0].startsWith(QStringLiteral("Pasta0 ")));
    EXPECT_EQ(vista->texto().join(' '), QString::fromStdString(texto).trimmed())
        << "every word, markup as written";
    renderizar(*vista, "vistas-feito-longo");
}

}  // namespace
