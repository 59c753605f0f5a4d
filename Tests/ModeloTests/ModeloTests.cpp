#include <gtest/gtest.h>

#include <QSignalSpy>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/Modelo.h"

using namespace FeskNotch;

namespace {

using Estado = ItemFila::Estado;

ItemFila item(Estado estado, std::int64_t total = 0, std::int64_t feito = 0) {
    ItemFila novo;
    novo.nome = "Fotos";
    novo.estado = estado;
    novo.total = total;
    novo.feito = feito;
    return novo;
}

Restauracao linha(bool terminou, std::int64_t total, std::int64_t feito) {
    Restauracao nova;
    nova.total = total;
    nova.feito = feito;
    nova.terminou = terminou;
    return nova;
}

class ModeloTeste : public testing::Test {
protected:
    FeskTestes::CasaTemporaria casa;
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    Modelo modelo{geometria, falso.ambiente()};
};

TEST_F(ModeloTeste, StartsFromTheStoredSettingsAndTheInitialValues) {
    Ajustes::padrao().definirTexto("servidor", "https://exemplo.test");
    Ajustes::padrao().definirTexto("email", "a@b.test");
    Ajustes::pastaPadrao(Ajustes::PastaPadrao{"f1", "Fotos"});
    Ajustes::Opcoes opcoes;
    opcoes.nomeComData = true;
    Ajustes::opcoes(opcoes);
    falso.atualizacoes.pronta = "2.0";

    Modelo novo(geometria, falso.ambiente());
    EXPECT_EQ(novo.servidorTexto(), "https://exemplo.test");
    EXPECT_EQ(novo.email(), "a@b.test");
    EXPECT_EQ(novo.pastaPadrao(), (Ajustes::PastaPadrao{"f1", "Fotos"}));
    EXPECT_EQ(novo.opcoes(), opcoes);
    EXPECT_EQ(novo.versaoPronta(), "2.0");
    EXPECT_EQ(novo.tela(), Tela::recolhido);
    EXPECT_EQ(novo.nomeNovaPasta(), "Pasta sem título");
    EXPECT_EQ(novo.dicaDoNome(), "Os arquivos soltos vão juntos numa pasta nova.");
    EXPECT_TRUE(novo.destinoDentro());
    EXPECT_EQ(novo.abaAjustes(), Modelo::AbaAjustes::envio);
    EXPECT_FALSE(novo.temChave());

    Ajustes::padrao().remover("servidor");
    Modelo embutido(geometria, falso.ambiente());
    EXPECT_EQ(embutido.servidorTexto(), Ajustes::servidorEmbutido);
}

TEST_F(ModeloTeste, DerivedValuesOfQueueAndRestores) {
    struct Caso {
        const char* nome;
        Modelo::Itens itens;
        Modelo::Restauros restauros;
        std::int64_t total, feito;
        std::string porcentagem;
        bool enviando, restaurando, temAtivo;
    };
    const std::vector<Caso> casos = {
        {"empty", {}, {}, 0, 0, "0%", false, false, false},
        {"cancelled and finished rows count in neither sum",
         {item(Estado::cancelado, 100, 50), item(Estado::concluido, 10, 10)},
         {linha(true, 1000, 1000), linha(false, 20, 5)},
         30,
         15,
         "50%",
         false,
         true,
         false},
        {"the fraction stops at 1",
         {item(Estado::enviando, 10, 20)},
         {},
         10,
         20,
         "100%",
         true,
         false,
         true},
        {"0.999 is 99%",
         {item(Estado::preparando, 1000, 999)},
         {},
         1000,
         999,
         "99%",
         true,
         false,
         true},
        {"only waiting: sending but no active item",
         {item(Estado::esperando, 5, 0)},
         {},
         5,
         0,
         "0%",
         true,
         false,
         false},
        {"a failed item alone is not sending",
         {item(Estado::falha("x"), 5, 1)},
         {},
         5,
         1,
         "20%",
         false,
         false,
         false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.itens(caso.itens);
        modelo.restauros(caso.restauros);
        EXPECT_EQ(modelo.totalGeral(), caso.total);
        EXPECT_EQ(modelo.feitoGeral(), caso.feito);
        EXPECT_EQ(modelo.porcentagem(), caso.porcentagem);
        EXPECT_EQ(modelo.enviando(), caso.enviando);
        EXPECT_EQ(modelo.restaurando(), caso.restaurando);
        EXPECT_EQ(modelo.itemAtivo() != nullptr, caso.temAtivo);
    }
}

TEST_F(ModeloTeste, VerificationFractionReplacesTheBytes) {
    modelo.itens({item(Estado::enviando, 100, 10)});
    modelo.conferenciaFim(0.5);
    EXPECT_DOUBLE_EQ(modelo.fracao(), 0.5);
    EXPECT_EQ(modelo.porcentagem(), "50%");
}

TEST_F(ModeloTeste, WaitingFlagsNeedAnActiveItem) {
    modelo.redeCara(true);
    modelo.servidorForaAte(falso.agenda.agora() - 10);
    EXPECT_FALSE(modelo.esperandoRede());
    EXPECT_FALSE(modelo.esperandoConexao());
    modelo.itens({item(Estado::pausado)});
    EXPECT_TRUE(modelo.esperandoRede());
    EXPECT_TRUE(modelo.esperandoConexao()) << "a back-off already past still counts";
    auto opcoes = modelo.opcoes();
    opcoes.pausarEmRedeCara = false;
    modelo.opcoes(opcoes);
    EXPECT_FALSE(modelo.esperandoRede());
}

TEST_F(ModeloTeste, VersionNoticeOnlyWhenAutomaticUpdatesAreExplicitlyOff) {
    modelo.atualizacao(Atualizador::Versao{"2.0", "x.zip", std::nullopt, std::nullopt});
    EXPECT_FALSE(modelo.mostrarAvisoDeVersao());
    auto opcoes = modelo.opcoes();
    opcoes.atualizarSozinho = false;
    modelo.opcoes(opcoes);
    EXPECT_TRUE(modelo.mostrarAvisoDeVersao());
}

TEST(ItemFila, Rotulo) {
    struct Caso {
        std::optional<Ajustes::PastaPadrao> dentroDe;
        bool soltosNaRaiz;
        std::vector<std::filesystem::path> soltos;
        std::string rotulo;
    };
    const Ajustes::PastaPadrao fotos{"f", "Fotos"};
    const std::vector<Caso> casos = {
        {fotos, true, {"/a/a.jpg", "/a/b.jpg"}, "Fotos \u203A 2 arquivos"},
        {fotos, true, {"/a/a.jpg"}, "Fotos \u203A a.jpg"},
        {fotos, false, {"/a/a.jpg"}, "Fotos \u203A Viagem"},
        {std::nullopt, true, {"/a/a.jpg"}, "Viagem"},
        {std::nullopt, false, {}, "Viagem"},
    };
    for (const auto& caso : casos) {
        ItemFila novo;
        novo.nome = "Viagem";
        novo.dentroDe = caso.dentroDe;
        novo.soltosNaRaiz = caso.soltosNaRaiz;
        novo.soltos = caso.soltos;
        EXPECT_EQ(novo.rotulo(), caso.rotulo);
    }
}

TEST(ItemFila, EqualityLooksAtWhatTheRowShows) {
    ItemFila a;
    a.nome = "x";
    ItemFila b = a;
    b.backup = "outro";
    b.volume = "v";
    b.arquivosProntos = 3;
    EXPECT_EQ(a, b);
    b.motivo = "pausado";
    EXPECT_NE(a, b);
    ItemFila c = a;
    c.estado = Estado::falha("um");
    ItemFila d = a;
    d.estado = Estado::falha("outro");
    EXPECT_NE(c, d);
}

TEST_F(ModeloTeste, EveryQueueChangeGoesThroughOnePathAndIsAnnounced) {
    QSignalSpy itens(&modelo, &Modelo::alterouItens);
    QSignalSpy qualquer(&modelo, &Modelo::mudou);
    const ItemFila novo = item(Estado::esperando);
    modelo.alterarItens([&](Modelo::Itens& lista) { lista.push_back(novo); });
    EXPECT_EQ(itens.count(), 1);
    EXPECT_EQ(qualquer.count(), 1);
    EXPECT_TRUE(modelo.alterarItem(novo.id, [](ItemFila& i) { i.backup = "b"; }));
    EXPECT_EQ(itens.count(), 1) << "a field the row does not show changes nothing visible";
    EXPECT_EQ(modelo.itens().front().backup, "b");
    EXPECT_FALSE(modelo.alterarItem(QUuid::createUuid(), [](ItemFila& i) { i.nome = "z"; }));
    EXPECT_EQ(modelo.indice(novo.id), 0u);
    EXPECT_EQ(modelo.indice(QUuid::createUuid()), std::nullopt);
}

}  // namespace
