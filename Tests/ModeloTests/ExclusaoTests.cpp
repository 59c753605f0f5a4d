// Deleting what a cancelled item sent, against fesk-drive-local.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ModeloDeTeste.h"
#include "ProcessarEventos.h"
#include "ServicoLocal.h"
#include "TempoFalso.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
using FeskTestes::registro;
using FeskTestes::rodarEventos;
using FeskTestes::rodarEventosPor;

namespace {

using Estado = ItemFila::Estado;

class ExclusaoTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    ExclusaoTeste() {
        cliente = servico.api();
        auto opcoes = modelo.opcoes();
        opcoes.avisarAoTerminar = true;
        modelo.opcoes(opcoes);
        backup = servico->criarPasta("Fotos");
        for (const auto* caminho : {"Viagem/a.jpg", "Viagem/b.jpg", "Viagem/antes.jpg"})
            servico->guardar(backup, caminho, "conteúdo");
    }

    // "Viagem" put into the backup "Fotos"; `enviados` are the files its uploads sent.
    ItemFila viagem(const std::vector<std::string>& enviados = {"Viagem/a.jpg", "Viagem/b.jpg"}) {
        auto item = pasta("Viagem");
        item.dentroDe = Ajustes::PastaPadrao{backup, "Fotos"};
        item.backup = backup;
        for (const auto& caminho : enviados)
            modelo.anotarEnviado(item.id, caminho);
        return item;
    }

    // Starts the upload of `item`, cancels it with the deletion chosen, runs `antesDoFim` and
    // ends the upload.
    void cancelarEnviando(const ItemFila& item, const std::function<void()>& antesDoFim = {}) {
        modelo.itens({item});
        modelo.proximo();
        rodarEventos();
        ASSERT_EQ(modelo.envios.size(), 1u);
        modelo.pedirCancelar(item.id);
        modelo.confirmarCancelar(item.id, true);
        if (antesDoFim) antesDoFim();
        modelo.terminouEnvio();
    }

    std::vector<DriveLocal::Pedido> descartes() { return servico->pedidos("step:discard"); }

    FeskTestes::ServicoLocal servico;
    FeskTestes::ComTempoFalso tempo;
    std::string backup;
};

TEST_F(ExclusaoTeste, DeletesOnlyWhatThisRunSentOnceTheUploadHasEnded) {
    const auto item = viagem();
    modelo.itens({item});
    modelo.proximo();
    rodarEventos();
    modelo.pedirCancelar(item.id);
    modelo.confirmarCancelar(item.id, true);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::cancelado);
    // Long enough for a request sent now to have arrived.
    rodarEventosPor(300);
    EXPECT_TRUE(descartes().empty()) << "the upload has not ended yet";

    modelo.terminouEnvio();
    processarAte([&] { return modelo.aviso() == "Excluído"; });
    const auto pedidos = descartes();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].corpo,
              R"({"all":false,"folderId":")" + backup +
                  R"(","paths":["Viagem/a.jpg","Viagem/b.jpg"],"step":"discard"})");
    EXPECT_FALSE(servico->arquivo(backup, "Viagem/a.jpg"));
    EXPECT_FALSE(servico->arquivo(backup, "Viagem/b.jpg"));
    EXPECT_TRUE(servico->arquivo(backup, "Viagem/antes.jpg")) << "stored before this run";
    EXPECT_NE(registro().find("] cancelado e excluído do fesk.drive: Viagem (2 arquivos)\n"),
              std::string::npos)
        << registro();
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
}

TEST_F(ExclusaoTeste, AnItemNotRunningIsDeletedAtOnceAndWholeWhenItsFolderWasNew) {
    auto item = viagem();
    item.estado = Estado::pausado;
    item.backupNovo = true;
    modelo.itens({item});
    modelo.pedirCancelar(item.id);
    modelo.confirmarCancelar(item.id, true);
    processarAte([&] { return modelo.aviso() == "Excluído"; });
    const auto pedidos = descartes();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_NE(pedidos[0].corpo.find(R"("all":true)"), std::string::npos);
    EXPECT_FALSE(servico->arquivo(backup, "Viagem/antes.jpg"));
}

TEST_F(ExclusaoTeste, AFailureIsLoggedAndNotified) {
    servico->programar({.rota = "step:discard", .vezes = 0, .status = 500});
    cancelarEnviando(viagem());
    processarAte([&] { return !falso.notificacoes.postadas.empty(); });
    EXPECT_EQ(falso.notificacoes.postadas[0],
              std::make_pair(std::string("Não deu para excluir"),
                             std::string("Fotos \u203A Viagem continua no fesk.drive. Exclua pelo "
                                         "painel, se quiser.")));
    EXPECT_EQ(tempo->esperas(), (std::vector<double>{2, 4, 6})) << "the client's own retries";
    EXPECT_NE(registro().find("] cancelar Viagem: não excluiu (falha programada)\n"),
              std::string::npos)
        << registro();
    EXPECT_EQ(modelo.aviso(), std::nullopt);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::cancelado);
    EXPECT_TRUE(servico->arquivo(backup, "Viagem/a.jpg"));
}

TEST_F(ExclusaoTeste, FilesConfirmedWhileTheUploadWindsDownAreDeletedTooAfterTheRowIsGone) {
    servico->guardar(backup, "Viagem/c.jpg", "conteúdo");
    const auto item = viagem();
    cancelarEnviando(item, [&] {
        modelo.tirarDaLista(item.id);
        modelo.anotarEnviado(item.id, "Viagem/c.jpg");
    });
    processarAte([&] { return modelo.aviso() == "Excluído"; });
    const auto pedidos = descartes();
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_NE(pedidos[0].corpo.find(R"("paths":["Viagem/a.jpg","Viagem/b.jpg","Viagem/c.jpg"])"),
              std::string::npos)
        << pedidos[0].corpo;
    EXPECT_TRUE(servico->arquivo(backup, "Viagem/antes.jpg"));
}

TEST_F(ExclusaoTeste, AnItemRestoredWithoutARecordIsNeitherDeletedNorCancelledAndSaysWhy) {
    auto item = viagem({});
    modelo.diario().adotar(item.id, {});
    item.motivo = "Pausado";
    cancelarEnviando(item);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::pausado) << "stopped by the question";
    EXPECT_EQ(falso.notificacoes.postadas.size(), 1u);
    EXPECT_EQ(falso.notificacoes.postadas[0].first, "Não deu para excluir");
    EXPECT_NE(registro().find("] cancelar Viagem: não excluiu (sem registro do que foi enviado)\n"),
              std::string::npos)
        << registro();
    EXPECT_EQ(modelo.itens()[0].motivo, Modelo::motivoSemRegistro) << "the row says why";
    EXPECT_EQ(modelo.aviso(), std::nullopt);
    rodarEventosPor(300);
    EXPECT_TRUE(descartes().empty());

    // A folder made for the item goes as a whole all the same.
    item = viagem({});
    modelo.diario().adotar(item.id, {});
    item.backupNovo = true;
    item.estado = Estado::pausado;
    modelo.itens({item});
    modelo.pedirCancelar(item.id);
    modelo.confirmarCancelar(item.id, true);
    processarAte([&] { return modelo.aviso() == "Excluído"; });
    ASSERT_EQ(descartes().size(), 1u);
    EXPECT_EQ(descartes()[0].corpo,
              R"({"all":true,"folderId":")" + backup + R"(","paths":[],"step":"discard"})");
}

TEST_F(ExclusaoTeste, AfterACrashTheDeletionRemovesWhatTheRecordHoldsAndSaysWhatMayHaveStayed) {
    const std::string talvez =
        "o que subiu pouco antes de o envio parar pode ter ficado no fesk.drive";
    struct Caso {
        const char* nome;
        bool backupNovo;
        std::string corpo;
        std::optional<std::string> aviso;
        std::vector<std::string> linhas;
        std::vector<std::pair<std::string, std::string>> notificacoes;
        std::vector<const char*> ficaram;
    };
    const Caso casos[] = {
        {"into an existing backup",
         false,
         R"({"all":false,"folderId":")" + backup +
             R"(","paths":["Viagem/a.jpg"],"step":"discard"})",
         "Excluído em parte",
         {"] cancelado e excluído do fesk.drive: Viagem (1 arquivos)\n",
          "] cancelar Viagem: " + talvez + "\n"},
         {{"Não deu para excluir tudo",
           "Fotos \u203A Viagem: " + talvez + ". Exclua pelo painel, se quiser."}},
         {"Viagem/b.jpg", "Viagem/antes.jpg"}},
        {"a folder made for it",
         true,
         R"({"all":true,"folderId":")" + backup + R"(","paths":["Viagem/a.jpg"],"step":"discard"})",
         "Excluído",
         {"] cancelado e excluído do fesk.drive: Viagem (3 arquivos)\n"},
         {},
         {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        for (const auto* caminho : {"Viagem/a.jpg", "Viagem/b.jpg", "Viagem/antes.jpg"})
            servico->guardar(backup, caminho, "conteúdo");
        servico->limparPedidos();
        falso.notificacoes.postadas.clear();
        // The last case's notice is gone.
        falso.agenda.avancar(4);
        // The run that sent b.jpg was cut short before that reached the record.
        auto item = viagem({});
        modelo.diario().adotar(item.id, {"Viagem/a.jpg"});
        item.estado = Estado::pausado;
        item.backupNovo = caso.backupNovo;
        modelo.itens({item});
        modelo.pedirCancelar(item.id);
        modelo.confirmarCancelar(item.id, true);
        processarAte([&] { return modelo.aviso().has_value(); });
        EXPECT_EQ(modelo.aviso(), caso.aviso);
        ASSERT_EQ(descartes().size(), 1u);
        EXPECT_EQ(descartes()[0].corpo, caso.corpo);
        for (const auto& linha : caso.linhas)
            EXPECT_NE(registro().find(linha), std::string::npos) << registro();
        EXPECT_EQ(falso.notificacoes.postadas, caso.notificacoes);
        for (const auto* caminho : {"Viagem/a.jpg", "Viagem/b.jpg", "Viagem/antes.jpg"}) {
            const bool ficou = std::find(caso.ficaram.begin(), caso.ficaram.end(),
                                         std::string(caminho)) != caso.ficaram.end();
            EXPECT_EQ(static_cast<bool>(servico->arquivo(backup, caminho)), ficou) << caminho;
        }
        if (caso.backupNovo) break;
        modelo.itens({});
    }
}

TEST_F(ExclusaoTeste, NothingIsSentWithoutAFolderAClientTheChoiceOrAFileSent) {
    struct Caso {
        const char* nome;
        bool semBackup, semCliente, excluir, semEnviados;
    };
    for (const auto& caso :
         {Caso{"kept", false, false, false, false}, Caso{"no folder", true, false, true, false},
          Caso{"no client", false, true, true, false},
          Caso{"nothing sent", false, false, true, true}}) {
        SCOPED_TRACE(caso.nome);
        auto item = caso.semEnviados ? viagem({}) : viagem();
        item.estado = Estado::pausado;
        if (caso.semBackup) item.backup.reset();
        cliente = caso.semCliente ? std::nullopt : std::optional(servico.api());
        modelo.itens({item});
        modelo.confirmarCancelar(item.id, caso.excluir);
        EXPECT_EQ(modelo.itens()[0].estado, Estado::cancelado);
    }
    rodarEventosPor(300);
    EXPECT_TRUE(descartes().empty());
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
    EXPECT_EQ(modelo.aviso(), std::nullopt) << "nothing was deleted";
}

TEST(ExclusaoSemModelo, AModelFreedMidJobHearsNothing) {
    FeskTestes::CasaTemporaria casa;
    FeskTestes::ServicoLocal servico;
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    const auto backup = servico->criarPasta("Fotos");
    servico->programar({.rota = "step:discard", .status = 500, .demora = 0.5});
    auto ambiente = falso.ambiente();
    ambiente.cliente = [&] { return std::optional(servico.api()); };
    auto modelo = std::make_unique<FeskTestes::ModeloDeTeste>(geometria, ambiente);
    auto opcoes = modelo->opcoes();
    opcoes.avisarAoTerminar = true;
    modelo->opcoes(opcoes);
    auto item = FeskTestes::ComModelo::pasta("Viagem", Estado::pausado);
    item.backup = backup;
    modelo->anotarEnviado(item.id, "Viagem/a.jpg");
    modelo->itens({item});
    modelo->confirmarCancelar(item.id, true);
    modelo->mostrarAviso("Pausado");
    processarAte([&] { return !servico->pedidos("step:discard").empty(); });

    modelo.reset();
    rodarEventosPor(1000);
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
    EXPECT_TRUE(falso.agenda.pendentes().empty()) << "the notice's end went with the model";
}

}  // namespace
