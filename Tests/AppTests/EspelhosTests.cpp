// Runs on the offscreen platform with two screens side by side (duas-telas.json).
#include <QGuiApplication>

#include "ComControlador.h"

using namespace FeskNotch;

namespace {

class Espelhos : public FeskTestes::ComControlador {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-screen configuration";
        Ajustes::chave("fsk_teste");
    }
};

TEST_F(Espelhos, OneMirrorOnTheOtherScreenWhileTheOptionIsOn) {
    auto opcoes = Ajustes::opcoes();
    opcoes.todasAsTelas = true;
    Ajustes::opcoes(opcoes);
    iniciar();

    ASSERT_EQ(controlador->espelhos().size(), 1u);
    const auto& espelho = controlador->espelhos().front();
    QScreen* segunda = QGuiApplication::screens().at(1);
    EXPECT_EQ(controlador->geometria().tela(), QGuiApplication::screens().at(0));
    EXPECT_EQ(espelho.geometria->tela(), segunda);
    EXPECT_TRUE(espelho.painel->isVisible());
    EXPECT_EQ(espelho.painel->geometry(), esperado(*espelho.geometria));
    EXPECT_EQ(espelho.painel->geometry().top(), 100);
    EXPECT_EQ(controlador->painel().geometry(), esperado(controlador->geometria()));

    // Both follow the model: an open screen grows every panel.
    modelo().tela(Tela::fila);
    assentar();
    falso.agenda.avancar(0.5);
    EXPECT_EQ(espelho.painel->geometry(), esperado(*espelho.geometria));
    EXPECT_EQ(controlador->painel().geometry(), esperado(controlador->geometria()));

    opcoes.todasAsTelas = false;
    modelo().opcoes(opcoes);
    assentar();
    EXPECT_TRUE(controlador->espelhos().empty());
    EXPECT_FALSE(controlador->espelhosLigados());
}

TEST_F(Espelhos, NoMirrorsWhileTheOptionIsOff) {
    iniciar();
    EXPECT_TRUE(controlador->espelhos().empty());
    auto opcoes = modelo().opcoes();
    opcoes.todasAsTelas = true;
    modelo().opcoes(opcoes);
    assentar();
    ASSERT_EQ(controlador->espelhos().size(), 1u);
    EXPECT_EQ(controlador->espelhos().front().geometria->tela(), QGuiApplication::screens().at(1));
}

}  // namespace
