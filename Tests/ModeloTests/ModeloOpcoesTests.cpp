// The options' change handler and the environment monitors: network, sleep and wake.
#include <gtest/gtest.h>

#include <functional>

#include "FeskNotch/Modelo/CorDestaque.h"
#include "ModeloDeTeste.h"

using namespace FeskNotch;
using FeskTestes::rodarEventos;

namespace {

using Estado = ItemFila::Estado;

class OpcoesTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    // The monitors installed as at launch, and one upload of "A" running.
    QUuid enviandoA() {
        modelo.aplicarOpcoes(std::nullopt);
        const auto a = pasta("A");
        modelo.itens({a});
        modelo.proximo();
        rodarEventos();
        EXPECT_EQ(modelo.envios.size(), 1u);
        return a.id;
    }

    // Ends the running upload with the state it has now, as a cancelled upload does.
    void terminarComoEsta() {
        modelo.terminouEnvio();
        rodarEventos();
    }

    Estado::Caso estadoDe(std::size_t n) const { return modelo.itens().at(n).estado.caso(); }

    void mudarOpcoes(const std::function<void(Ajustes::Opcoes&)>& mudanca) {
        auto opcoes = modelo.opcoes();
        mudanca(opcoes);
        modelo.opcoes(opcoes);
    }
};

TEST_F(OpcoesTeste, ConditionsMidUploadMakeTheItemWaitAndTheirEndRestartsIt) {
    using Com = FeskTestes::ComModelo;
    struct Caso {
        const char* nome;
        std::function<void(Com&)> comeca;
        std::function<void(Com&)> termina;
        std::optional<std::string> aviso;
    };
    const std::vector<Caso> casos = {
        {"sleep", [](Com& c) { emit c.falso.energia.vaiDormir(); },
         [](Com& c) { emit c.falso.energia.acordou(); }, std::nullopt},
        {"offline", [](Com& c) { emit c.falso.rede.mudou(false, false); },
         [](Com& c) { emit c.falso.rede.mudou(false, true); }, std::nullopt},
        {"expensive with the option on", [](Com& c) { emit c.falso.rede.mudou(true, true); },
         [](Com& c) { emit c.falso.rede.mudou(false, true); }, "Pausado"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Com c;
        auto& m = c.modelo;
        m.aplicarOpcoes(std::nullopt);
        const auto a = pasta("A");
        m.itens({a});
        m.proximo();
        rodarEventos();
        ASSERT_EQ(m.envios.size(), 1u);
        ASSERT_EQ(m.itens()[0].estado, Estado::preparando);
        m.alterarItem(a.id, [](ItemFila& item) { item.estado = Estado::enviando; });

        caso.comeca(c);
        EXPECT_EQ(m.itens()[0].estado, Estado::esperando);
        EXPECT_TRUE(m.tokenDaTarefa().stop_requested());
        EXPECT_EQ(m.aviso(), caso.aviso);
        m.terminouEnvio();
        rodarEventos();
        EXPECT_EQ(m.envios.size(), 1u) << "nothing starts while the condition lasts";
        EXPECT_EQ(m.itens()[0].estado, Estado::esperando);

        m.servidorForaAte(c.falso.agenda.agora() + 60);
        caso.termina(c);
        rodarEventos();
        const bool online = std::string(caso.nome) == "offline";
        EXPECT_EQ(m.servidorForaAte().has_value(), !online)
            << "only the return of the network forgets the back-off";
        if (!online) {
            EXPECT_EQ(m.envios.size(), 1u);
            m.servidorForaAte(std::nullopt);
            m.proximo();
            rodarEventos();
        }
        ASSERT_EQ(m.envios.size(), 2u);
        EXPECT_EQ(m.envios[1].id, a.id);
    }
}

TEST_F(OpcoesTeste, AnExpensiveNetworkWithTheOptionOffLeavesTheUploadAlone) {
    mudarOpcoes([](Ajustes::Opcoes& o) { o.pausarEmRedeCara = false; });
    enviandoA();
    emit falso.rede.mudou(true, true);
    EXPECT_TRUE(modelo.redeCara());
    EXPECT_EQ(estadoDe(0), Estado::preparando);
    EXPECT_FALSE(modelo.tokenDaTarefa().stop_requested());
    EXPECT_EQ(modelo.aviso(), std::nullopt);
}

TEST_F(OpcoesTeste, SwitchingThePauseOptionOnAnExpensiveNetwork) {
    mudarOpcoes([](Ajustes::Opcoes& o) { o.pausarEmRedeCara = false; });
    enviandoA();
    emit falso.rede.mudou(true, true);

    mudarOpcoes([](Ajustes::Opcoes& o) { o.pausarEmRedeCara = true; });
    EXPECT_EQ(estadoDe(0), Estado::esperando);
    EXPECT_TRUE(modelo.tokenDaTarefa().stop_requested());
    EXPECT_EQ(modelo.aviso(), "Pausado");
    terminarComoEsta();
    EXPECT_EQ(modelo.envios.size(), 1u);

    // Switched off again: the dispatcher runs by itself.
    mudarOpcoes([](Ajustes::Opcoes& o) { o.pausarEmRedeCara = false; });
    rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 2u);
}

TEST_F(OpcoesTeste, APathUpdateRepeatingTheStateDoesNothing) {
    modelo.aplicarOpcoes(std::nullopt);
    modelo.itens({pasta("A")});
    int mudancas = 0;
    QObject::connect(&modelo, &Modelo::mudou, [&] { ++mudancas; });
    emit falso.rede.mudou(false, true);
    rodarEventos();
    EXPECT_TRUE(modelo.envios.empty()) << "the dispatcher did not run";
    EXPECT_EQ(mudancas, 0);

    emit falso.rede.mudou(true, false);
    emit falso.rede.mudou(true, false);
    EXPECT_TRUE(modelo.redeCara());
    EXPECT_TRUE(modelo.semRede());
    emit falso.rede.mudou(false, true);
    rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 1u);
}

TEST_F(OpcoesTeste, OnlyAChangedValueIsStoredAndApplied) {
    int avisos = 0;
    QObject::connect(&modelo, &Modelo::alterouOpcoes, [&] { ++avisos; });
    modelo.opcoes(modelo.opcoes());
    EXPECT_EQ(avisos, 0);
    EXPECT_EQ(Ajustes::padrao().dados("opcoes"), std::nullopt);
    EXPECT_EQ(Ajustes::padrao().texto("opcoes"), std::nullopt);
    EXPECT_EQ(falso.rede.iniciada, 0) << "nothing applied";

    mudarOpcoes([](Ajustes::Opcoes& o) { o.nomeComData = true; });
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(Ajustes::opcoes().nomeComData);
    EXPECT_EQ(falso.rede.iniciada, 1);
}

TEST_F(OpcoesTeste, MonitorsAreInstalledOnceAndNeverForAScreenshot) {
    modelo.aplicarOpcoes(std::nullopt);
    modelo.aplicarOpcoes(std::nullopt);
    mudarOpcoes([](Ajustes::Opcoes& o) { o.cor = "verde"; });
    EXPECT_EQ(falso.rede.iniciada, 1);
    int dormiu = 0;
    QObject::connect(&modelo, &Modelo::alterouDormindo, [&] { ++dormiu; });
    emit falso.energia.vaiDormir();
    emit falso.energia.acordou();
    EXPECT_EQ(dormiu, 2);

    FeskTestes::ComModelo retrato;
    retrato.modelo.retrato(true);
    auto opcoes = retrato.modelo.opcoes();
    opcoes.avisarAoTerminar = true;
    retrato.modelo.opcoes(opcoes);
    retrato.modelo.aplicarOpcoes(std::nullopt);
    emit retrato.falso.energia.vaiDormir();
    EXPECT_EQ(retrato.falso.rede.iniciada, 0);
    EXPECT_EQ(retrato.falso.notificacoes.pedidos, 0);
    EXPECT_FALSE(retrato.modelo.dormindo());
}

TEST_F(OpcoesTeste, NotificationsRefused) {
    falso.notificacoes.permitir = false;
    mudarOpcoes([](Ajustes::Opcoes& o) { o.avisarAoTerminar = true; });
    EXPECT_EQ(falso.notificacoes.pedidos, 1);
    EXPECT_FALSE(modelo.opcoes().avisarAoTerminar);
    EXPECT_FALSE(Ajustes::opcoes().avisarAoTerminar);
    EXPECT_EQ(modelo.aviso(), "Sem permissão");

    // At launch the service may not be on the bus yet: the stored option stays on.
    FeskTestes::ComModelo outro;
    auto opcoes = Ajustes::opcoes();
    opcoes.avisarAoTerminar = true;
    Ajustes::opcoes(opcoes);
    outro.falso.notificacoes.permitir = false;
    FeskTestes::ModeloDeTeste lancado(outro.geometria, outro.ambiente());
    lancado.aplicarOpcoes(std::nullopt);
    EXPECT_TRUE(lancado.opcoes().avisarAoTerminar);
    EXPECT_EQ(lancado.aviso(), std::nullopt);
}

TEST_F(OpcoesTeste, NotificationsGranted) {
    mudarOpcoes([](Ajustes::Opcoes& o) { o.avisarAoTerminar = true; });
    EXPECT_EQ(falso.notificacoes.pedidos, 1);
    EXPECT_TRUE(modelo.opcoes().avisarAoTerminar);
    EXPECT_EQ(modelo.aviso(), std::nullopt);
}

TEST_F(OpcoesTeste, KeepAwakeFollowsTheOptionAtOnceMidUpload) {
    enviandoA();
    EXPECT_EQ(falso.energia.ativas, 1);
    mudarOpcoes([](Ajustes::Opcoes& o) { o.manterAcordado = false; });
    EXPECT_EQ(falso.energia.ativas, 0);
    mudarOpcoes([](Ajustes::Opcoes& o) { o.manterAcordado = true; });
    EXPECT_EQ(falso.energia.ativas, 1);
    EXPECT_EQ(falso.energia.motivos,
              (std::vector<std::string>{"Enviando ao fesk.drive", "Enviando ao fesk.drive"}));

    // Without a running upload the option alone takes nothing.
    modelo.alterarItem(modelo.envios[0].id,
                       [](ItemFila& item) { item.estado = Estado::concluido; });
    terminarComoEsta();
    EXPECT_EQ(falso.energia.ativas, 0);
    mudarOpcoes([](Ajustes::Opcoes& o) { o.cor = "rosa"; });
    EXPECT_EQ(falso.energia.ativas, 0);
}

TEST_F(OpcoesTeste, TheAccentColourFollowsTheOption) {
    const std::vector<std::pair<std::optional<std::string>, CorDestaque>> casos = {
        {"verde", CorDestaque::verde},
        {"Verde", CorDestaque::azul},
        {std::nullopt, CorDestaque::azul},
        {"grafite", CorDestaque::grafite},
    };
    for (const auto& [cor, esperada] : casos) {
        SCOPED_TRACE(cor.value_or("(none)"));
        CorDestaque::atual = CorDestaque::rosa;
        mudarOpcoes([&](Ajustes::Opcoes& o) { o.cor = cor; });
        modelo.aplicarOpcoes(std::nullopt);
        EXPECT_EQ(CorDestaque::atual, esperada);
    }
    CorDestaque::atual = CorDestaque::azul;
}

}  // namespace
