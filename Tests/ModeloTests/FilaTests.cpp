// The queue's dispatcher, the end of the queue, the row controls and the notices.
#include <gtest/gtest.h>

#include <functional>

#include "ModeloDeTeste.h"

using namespace FeskNotch;
using FeskTestes::rodarEventos;

namespace {

using Estado = ItemFila::Estado;

class FilaTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    // Ends the running upload with the item in `estado`, as the upload does.
    void terminar(
        const QUuid& id, Estado estado,
        const std::function<void(ItemFila&)>& ajuste = [](ItemFila&) {}) {
        modelo.alterarItem(id, [&](ItemFila& item) {
            item.estado = estado;
            ajuste(item);
        });
        modelo.terminouEnvio();
        rodarEventos();
    }

    Estado::Caso estadoDe(std::size_t n) const { return modelo.itens().at(n).estado.caso(); }
};

TEST_F(FilaTeste, OneUploadAtATimeInQueueOrder) {
    const auto a = pasta("A");
    const auto b = pasta("B");
    modelo.itens({a, b});
    modelo.proximo();
    modelo.proximo();
    rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u);
    EXPECT_EQ(modelo.envios[0].id, a.id);
    EXPECT_EQ(modelo.envios[0].estado, Estado::preparando) << "the upload gets the item as marked";
    EXPECT_EQ(estadoDe(0), Estado::preparando);
    EXPECT_EQ(estadoDe(1), Estado::esperando);

    terminar(a.id, Estado::concluido);
    ASSERT_EQ(modelo.envios.size(), 2u);
    EXPECT_EQ(modelo.envios[1].id, b.id);
}

TEST_F(FilaTeste, TheFirstWaitingItemStartsEvenBehindAPausedOne) {
    const auto pausado = pasta("A", Estado::pausado);
    const auto esperando = pasta("B");
    modelo.itens({pausado, esperando});
    modelo.proximo();
    rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u);
    EXPECT_EQ(modelo.envios[0].id, esperando.id);
    EXPECT_EQ(estadoDe(0), Estado::pausado);
}

TEST_F(FilaTeste, StopConditionsStartNothingAndEndTheKeepAwakeOrKeepIt) {
    using Com = FeskTestes::ComModelo;
    struct Caso {
        const char* nome;
        std::function<void(Com&)> aplicar;
        bool atividadeFica;
    };
    const std::vector<Caso> casos = {
        {"no network", [](Com& c) { c.modelo.semRede(true); }, false},
        {"asleep", [](Com& c) { c.modelo.dormindo(true); }, false},
        {"expensive network with a waiting item", [](Com& c) { c.modelo.redeCara(true); }, false},
        {"no client", [](Com& c) { c.cliente.reset(); }, false},
        {"service silent for a minute more",
         [](Com& c) { c.modelo.servidorForaAte(c.falso.agenda.agora() + 60); }, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Com novo;
        auto& m = novo.modelo;
        const auto a = pasta("A");
        const auto b = pasta("B");
        m.itens({a, b});
        m.proximo();
        rodarEventos();
        ASSERT_EQ(m.envios.size(), 1u);
        ASSERT_EQ(novo.falso.energia.ativas, 1);

        m.alterarItem(a.id, [](ItemFila& item) { item.estado = Estado::concluido; });
        caso.aplicar(novo);
        m.terminouEnvio();
        rodarEventos();
        EXPECT_EQ(m.envios.size(), 1u) << "nothing else starts";
        EXPECT_EQ(m.itens()[1].estado, Estado::esperando);
        EXPECT_EQ(novo.falso.energia.ativas, caso.atividadeFica ? 1 : 0);
        EXPECT_EQ(m.feitoTitulo(), "") << "waiting items keep the queue from ending";
        EXPECT_FALSE(novo.falso.agenda.pendentes().empty()) << "the clock runs";
    }
}

TEST_F(FilaTeste, AnExpiredServiceBackOffIsClearedAndTheNextItemStarts) {
    modelo.itens({pasta("A")});
    modelo.servidorForaAte(falso.agenda.agora() + 60);
    modelo.proximo();
    rodarEventos();
    EXPECT_TRUE(modelo.envios.empty());
    falso.agenda.avancar(59.5);
    modelo.proximo();
    rodarEventos();
    EXPECT_TRUE(modelo.envios.empty());
    EXPECT_TRUE(modelo.servidorForaAte());
    falso.agenda.avancar(0.5);
    modelo.proximo();
    rodarEventos();
    EXPECT_EQ(modelo.servidorForaAte(), std::nullopt);
    EXPECT_EQ(modelo.envios.size(), 1u);
}

TEST_F(FilaTeste, AnExpensiveNetworkHoldsOnlyWhilePausingIsWantedAndAnItemWaits) {
    modelo.redeCara(true);
    modelo.itens({pasta("A", Estado::pausado), pasta("B", Estado::falha("x"))});
    modelo.proximo();
    EXPECT_EQ(modelo.itens().size(), 2u) << "no waiting item: on to the end, which keeps them";

    modelo.alterarItens([](Modelo::Itens& itens) { itens.push_back(pasta("C")); });
    modelo.proximo();
    rodarEventos();
    EXPECT_TRUE(modelo.envios.empty());

    auto opcoes = modelo.opcoes();
    opcoes.pausarEmRedeCara = false;
    modelo.opcoes(opcoes);
    modelo.proximo();
    rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 1u);
}

TEST_F(FilaTeste, KeepAwakeIsBegunOnceKeptBetweenItemsAndEndedWithTheQueue) {
    const auto a = pasta("A");
    const auto b = pasta("B");
    modelo.itens({a, b});
    modelo.proximo();
    rodarEventos();
    EXPECT_EQ(falso.energia.ativas, 1);
    EXPECT_EQ(falso.energia.motivos, std::vector<std::string>{"Enviando ao fesk.drive"});
    terminar(a.id, Estado::concluido);
    EXPECT_EQ(falso.energia.ativas, 1);
    EXPECT_EQ(falso.energia.motivos.size(), 1u) << "kept, not taken again";
    terminar(b.id, Estado::concluido);
    EXPECT_EQ(falso.energia.ativas, 0);

    auto opcoes = modelo.opcoes();
    opcoes.manterAcordado = false;
    modelo.opcoes(opcoes);
    modelo.itens({pasta("C")});
    modelo.proximo();
    rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 3u);
    EXPECT_EQ(falso.energia.motivos.size(), 1u) << "the option is off";
}

TEST_F(FilaTeste, EndOfQueueTexts) {
    auto concluido = [](const std::string& nome, std::int64_t arquivos,
                        std::map<std::string, int> pulados = {}) {
        auto item = pasta(nome, Estado::concluido);
        item.arquivosTotal = arquivos;
        item.pulados = std::move(pulados);
        return item;
    };
    auto cartao = concluido("Cartão", 3);
    cartao.cartao = true;
    auto dentro = concluido("Viagem", 1);
    dentro.dentroDe = Ajustes::PastaPadrao{"f", "Fotos"};
    struct Caso {
        const char* nome;
        Modelo::Itens itens;
        std::string titulo, texto;
        std::optional<std::string> backup;
    };
    const std::vector<Caso> casos = {
        {"one folder of one file",
         {dentro},
         "Fotos \u203A Viagem salvo e conferido",
         "O arquivo bate com o código e já pode ser restaurado. Levou 1 s.",
         "Viagem"},
        {"two folders, the file count grouped and the title's count not",
         {concluido("A", 1000), concluido("B", 234), pasta("C", Estado::cancelado)},
         "2 pastas salvas e conferidas",
         "Os 1.234 arquivos batem com o código e já podem ser restaurados. Levou 1 s.",
         std::nullopt},
        {"skipped files by reason, in text order",
         {concluido("A", 2, {{"itens que não são arquivos", 2}}),
          concluido("B", 2, {{"atalhos (links)", 3}, {"itens que não são arquivos", 0}}),
          concluido("C", 2, {{"atalhos (links)", 2}})},
         "3 pastas salvas e conferidas",
         "Os 6 arquivos batem com o código e já podem ser restaurados. Levou 1 s. Ficaram de "
         "fora: 5 atalhos (links), 2 itens que não são arquivos.",
         std::nullopt},
        {"a card not ejected adds nothing",
         {cartao},
         "Cartão salvo e conferido",
         "Os 3 arquivos batem com o código e já podem ser restaurados. Levou 1 s.",
         "Cartão"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.itens(caso.itens);
        modelo.proximo();
        EXPECT_EQ(modelo.feitoTitulo(), caso.titulo);
        EXPECT_EQ(modelo.feitoTexto(), caso.texto);
        EXPECT_EQ(modelo.feitoBackup(), caso.backup);
        EXPECT_TRUE(modelo.itens().empty());
    }
}

TEST_F(FilaTeste, TheSummaryTellsHowLongTheRunTook) {
    const auto a = pasta("A");
    modelo.itens({a});
    modelo.proximo();
    rodarEventos();
    falso.agenda.avancar(90);
    terminar(a.id, Estado::concluido, [](ItemFila& item) { item.arquivosTotal = 2; });
    EXPECT_EQ(modelo.feitoTexto(),
              "Os 2 arquivos batem com o código e já podem ser restaurados. Levou 2 min.");
}

TEST_F(FilaTeste, TheEndShowsTheDoneScreenOrANoticeAndNotifiesWhenWanted) {
    auto opcoes = modelo.opcoes();
    opcoes.avisarAoTerminar = true;
    modelo.opcoes(opcoes);

    modelo.tela(Tela::fila);
    modelo.itens({pasta("A", Estado::concluido)});
    modelo.proximo();
    EXPECT_EQ(modelo.tela(), Tela::feito);
    EXPECT_EQ(modelo.aviso(), std::nullopt);
    ASSERT_EQ(falso.notificacoes.postadas.size(), 1u);
    EXPECT_EQ(falso.notificacoes.postadas[0].first, "A salvo e conferido");
    EXPECT_EQ(falso.notificacoes.postadas[0].second, modelo.feitoTexto());

    modelo.temChave(true);
    modelo.tela(Tela::busca);
    modelo.itens({pasta("B", Estado::concluido)});
    modelo.proximo();
    EXPECT_EQ(modelo.tela(), Tela::busca);
    EXPECT_EQ(modelo.aviso(), "Enviado");
    EXPECT_EQ(falso.notificacoes.postadas.size(), 2u);
}

TEST_F(FilaTeste, NoNotificationWhenTheyAreOffNorLaterWhenTurnedOn) {
    modelo.itens({pasta("A", Estado::concluido)});
    modelo.proximo();
    EXPECT_EQ(modelo.feitoTitulo(), "A salvo e conferido");
    auto opcoes = modelo.opcoes();
    opcoes.avisarAoTerminar = true;
    modelo.opcoes(opcoes);
    rodarEventos();
    EXPECT_TRUE(falso.notificacoes.postadas.empty());

    modelo.retrato(true);
    modelo.itens({pasta("B", Estado::concluido)});
    modelo.proximo();
    EXPECT_TRUE(falso.notificacoes.postadas.empty()) << "a screenshot model posts nothing";
}

TEST_F(FilaTeste, OnlyCancelledItemsEndWithoutASummary) {
    auto opcoes = modelo.opcoes();
    opcoes.avisarAoTerminar = true;
    modelo.opcoes(opcoes);
    modelo.feitoTitulo("antes");
    modelo.tela(Tela::fila);
    modelo.itens({pasta("A", Estado::cancelado), pasta("B", Estado::cancelado)});
    modelo.proximo();
    EXPECT_TRUE(modelo.itens().empty());
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
    EXPECT_EQ(modelo.feitoTitulo(), "antes");
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
    EXPECT_EQ(modelo.aviso(), std::nullopt);
}

TEST_F(FilaTeste, AFailedItemHoldsTheQueue) {
    modelo.tela(Tela::fila);
    const Modelo::Itens itens = {pasta("A", Estado::concluido), pasta("B", Estado::falha("x")),
                                 pasta("C", Estado::cancelado)};
    modelo.itens(itens);
    modelo.proximo();
    EXPECT_EQ(modelo.itens(), itens);
    EXPECT_EQ(modelo.tela(), Tela::fila);
    EXPECT_EQ(modelo.feitoTitulo(), "");
}

TEST_F(FilaTeste, PausingTheRunningItemStopsItsUploadOnly) {
    const auto a = pasta("A");
    auto b = pasta("B");
    b.motivo = "fase";
    modelo.itens({a, b});
    modelo.proximo();
    rodarEventos();
    const auto token = modelo.tokenDaTarefa();

    modelo.pausarOuContinuar(b.id);
    EXPECT_EQ(estadoDe(1), Estado::pausado);
    EXPECT_EQ(modelo.itens()[1].motivo, "fase") << "the reason stays";
    EXPECT_FALSE(token.stop_requested()) << "pausing a waiting item cancels nothing";

    modelo.pausarOuContinuar(a.id);
    EXPECT_EQ(estadoDe(0), Estado::pausado);
    EXPECT_TRUE(token.stop_requested());
    EXPECT_EQ(modelo.envios.size(), 1u) << "nothing starts before the upload has ended";
    modelo.terminouEnvio();
    rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 1u) << "both are paused";
}

TEST_F(FilaTeste, ContinuingClearsTheReasonAndStartsTheItem) {
    for (const auto& estado : {Estado(Estado::pausado), Estado::falha("pasta vazia")}) {
        FeskTestes::ComModelo novo;
        auto item = pasta("A", estado);
        item.motivo = "Pausado por você";
        novo.modelo.itens({item});
        novo.modelo.pausarOuContinuar(item.id);
        rodarEventos();
        EXPECT_EQ(novo.modelo.itens()[0].motivo, std::nullopt);
        ASSERT_EQ(novo.modelo.envios.size(), 1u);
        EXPECT_EQ(novo.modelo.envios[0].id, item.id);
    }
}

TEST_F(FilaTeste, PauseOnAFinishedItemChangesNothingButRunsTheDispatcher) {
    const Modelo::Itens itens = {pasta("A", Estado::concluido), pasta("B", Estado::cancelado),
                                 pasta("C")};
    modelo.itens(itens);
    modelo.pausarOuContinuar(itens[0].id);
    modelo.pausarOuContinuar(itens[1].id);
    modelo.pausarOuContinuar(QUuid::createUuid());
    rodarEventos();
    EXPECT_EQ(estadoDe(0), Estado::concluido);
    EXPECT_EQ(estadoDe(1), Estado::cancelado);
    ASSERT_EQ(modelo.envios.size(), 1u);
    EXPECT_EQ(modelo.envios[0].id, itens[2].id);
}

TEST_F(FilaTeste, CancelWithoutAFolderOnTheServiceAsksNothing) {
    const auto a = pasta("A");
    modelo.itens({a});
    modelo.proximo();
    rodarEventos();
    const auto token = modelo.tokenDaTarefa();
    modelo.pedirCancelar(a.id);
    EXPECT_EQ(estadoDe(0), Estado::cancelado);
    EXPECT_EQ(modelo.cancelando(), std::nullopt);
    EXPECT_TRUE(token.stop_requested());
}

TEST_F(FilaTeste, CancelOfTheRunningItemAsksAndKeepMeansCancelled) {
    auto a = pasta("A");
    a.backup = "pasta-no-servico";
    const auto b = pasta("B");
    modelo.itens({a, b});
    modelo.proximo();
    rodarEventos();
    const auto token = modelo.tokenDaTarefa();

    modelo.pedirCancelar(a.id);
    EXPECT_EQ(estadoDe(0), Estado::pausado);
    EXPECT_TRUE(token.stop_requested());
    EXPECT_EQ(modelo.cancelando(), a.id);
    modelo.terminouEnvio();
    rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 2u) << "the next item starts while the question is open";

    modelo.confirmarCancelar(a.id, false);
    EXPECT_EQ(modelo.cancelando(), std::nullopt);
    EXPECT_EQ(estadoDe(0), Estado::cancelado);
    EXPECT_EQ(modelo.aviso(), std::nullopt);
}

TEST_F(FilaTeste, APausedOrFailedItemKeepsItsStateWhileAsked) {
    for (const auto& estado : {Estado(Estado::pausado), Estado::falha("x")}) {
        FeskTestes::ComModelo novo;
        auto item = pasta("A", estado);
        item.backup = "b";
        novo.modelo.itens({item});
        novo.modelo.pedirCancelar(item.id);
        EXPECT_EQ(novo.modelo.itens()[0].estado, estado);
        EXPECT_EQ(novo.modelo.cancelando(), item.id);
    }
}

TEST_F(FilaTeste, OnlyACancelledRowIsTakenOffAndTheLastOneCollapsesTheQueueScreen) {
    const auto a = pasta("A", Estado::pausado);
    const auto b = pasta("B", Estado::cancelado);
    modelo.tela(Tela::fila);
    modelo.itens({a, b});
    modelo.tirarDaLista(a.id);
    EXPECT_EQ(modelo.itens().size(), 2u);
    modelo.tirarDaLista(b.id);
    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.tela(), Tela::fila);
    modelo.cancelar(a.id);
    modelo.tirarDaLista(a.id);
    EXPECT_TRUE(modelo.itens().empty());
    EXPECT_EQ(modelo.tela(), Tela::recolhido);
}

TEST_F(FilaTeste, ANewerNoticeReplacesTheOlderAndStaysFourSeconds) {
    modelo.mostrarAviso("Pausado");
    falso.agenda.avancar(1);
    modelo.mostrarAviso("Excluído");
    EXPECT_EQ(modelo.aviso(), "Excluído");
    EXPECT_EQ(falso.agenda.pendentes(), std::vector<double>{4});
    falso.agenda.avancar(3.5);
    EXPECT_EQ(modelo.aviso(), "Excluído") << "the first notice's end was cancelled";
    falso.agenda.avancar(0.5);
    EXPECT_EQ(modelo.aviso(), std::nullopt);
    EXPECT_TRUE(falso.agenda.pendentes().empty());
}

}  // namespace

namespace {

// Counts the uploads it starts in a count that outlives it.
class ModeloQueConta : public Modelo {
public:
    ModeloQueConta(Geometria& geometria, Ambiente ambiente, int& envios)
        : Modelo(geometria, std::move(ambiente)), envios_(envios) {}

protected:
    void enviar(const ItemFila&, const FeskCore::DriveAPI&) override { ++envios_; }

private:
    int& envios_;
};

TEST(FilaSemModelo, AModelFreedBeforeItsUploadStartsStartsNothingAndItsClockStops) {
    FeskTestes::ComModelo com;
    int envios = 0;
    auto modelo = std::make_unique<ModeloQueConta>(com.geometria, com.ambiente(), envios);
    modelo->itens({FeskTestes::ComModelo::pasta("A")});
    modelo->mostrarAviso("Já na fila");
    modelo->proximo();
    ASSERT_EQ(com.falso.agenda.pendentes().size(), 2u);
    modelo.reset();
    rodarEventos();
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(com.falso.agenda.pendentes().empty());
    EXPECT_EQ(com.falso.energia.ativas, 0) << "the keep-awake went with it";
}

}  // namespace
