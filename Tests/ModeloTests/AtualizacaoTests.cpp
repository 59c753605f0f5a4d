// The update check and install of the model; the manifest comes from fesk-drive-local.
#include <gtest/gtest.h>

#include <atomic>

#include "ModeloDeTeste.h"
#include "PastaTemporaria.h"
#include "ProcessarEventos.h"
#include "Servidor.h"

using namespace FeskNotch;
using FeskTestes::processarAte;
using FeskTestes::registro;

namespace {

class Atualizacao : public testing::Test {
protected:
    Atualizacao() {
        Ajustes::padrao().definirTexto("servidor", servidor.base());
        falso.atualizacoes.aoProcurar = [] { return Atualizador::procurar(); };
        falso.atualizacoes.aoPreparar = [this](const Atualizador::Versao& versao) {
            preparadas.push_back(versao.versao);
            falso.atualizacoes.pronta = versao.versao;
        };
    }

    // The running test binary is version "0"; the manifest offers `versao`.
    void oferecer(const std::string& versao) {
        downloads.escrever("fesk.notch.json",
                           R"({"versao": ")" + versao + R"(", "url": "fesk.notch.zip"})");
    }
    void procurar(bool manual) {
        modelo.procurarAtualizacao(manual);
        EXPECT_TRUE(modelo.procurandoAtualizacao());
        EXPECT_FALSE(modelo.semAtualizacao());
        processarAte([&] { return !modelo.procurandoAtualizacao(); });
        // A version found in the automatic mode is staged by a job of its own, which ends in a
        // version ready or an error.
        if (modelo.atualizacao() && modelo.opcoes().atualizarSozinho.value_or(true))
            processarAte([&] { return modelo.versaoPronta() || modelo.erroAtualizacao(); });
    }

    FeskTestes::CasaTemporaria casa;
    FeskTestes::PastaTemporaria dados;
    FeskTestes::PastaTemporaria downloads;
    DriveLocal::Servidor servidor{[this] {
        DriveLocal::Configuracao configuracao;
        configuracao.pasta = dados.caminho();
        configuracao.pastaDeDownloads = downloads.caminho();
        return configuracao;
    }()};
    FeskTestes::AmbienteFalso falso;
    Geometria geometria;
    FeskTestes::ModeloDeTeste modelo{geometria, falso.ambiente()};
    std::vector<std::string> preparadas;
};

TEST_F(Atualizacao, OnlyAManualCheckReportsNothingNew) {
    oferecer("0");
    procurar(false);
    EXPECT_FALSE(modelo.semAtualizacao());
    procurar(true);
    EXPECT_TRUE(modelo.semAtualizacao());
    EXPECT_FALSE(modelo.atualizacao());
    EXPECT_EQ(servidor.pedidos("downloads").size(), 2u);
}

TEST_F(Atualizacao, AutomaticModeStagesAndLogs) {
    oferecer("0.0.1");
    procurar(true);
    ASSERT_TRUE(modelo.atualizacao());
    EXPECT_EQ(modelo.atualizacao()->versao, "0.0.1");
    EXPECT_EQ(preparadas, std::vector<std::string>{"0.0.1"});
    EXPECT_EQ(modelo.versaoPronta(), "0.0.1");
    EXPECT_FALSE(modelo.semAtualizacao());
    EXPECT_NE(registro().find("] versão 0.0.1 baixada; entra ao reabrir\n"), std::string::npos);
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
}

TEST_F(Atualizacao, FailedStagingKeepsTheOfferAndShowsTheError) {
    oferecer("0.0.1");
    falso.atualizacoes.aoPreparar = [](const Atualizador::Versao&) {
        throw Atualizador::Erro("O arquivo baixado não confere");
    };
    procurar(false);
    EXPECT_EQ(modelo.erroAtualizacao(), "O arquivo baixado não confere");
    EXPECT_TRUE(modelo.atualizacao());
    EXPECT_FALSE(modelo.versaoPronta());
    EXPECT_NE(registro().find("] atualização 0.0.1: O arquivo baixado não confere\n"),
              std::string::npos);
}

TEST_F(Atualizacao, AnnounceModeNotifiesEachVersionOnce) {
    auto opcoes = modelo.opcoes();
    opcoes.atualizarSozinho = false;
    modelo.opcoes(opcoes);

    oferecer("0.0.1");
    procurar(false);
    EXPECT_EQ(Ajustes::padrao().texto("versaoAvisada"), "0.0.1")
        << "announced also with notifications off";
    EXPECT_TRUE(falso.notificacoes.postadas.empty());
    EXPECT_TRUE(preparadas.empty());

    opcoes.avisarAoTerminar = true;
    modelo.opcoes(opcoes);
    procurar(false);
    EXPECT_TRUE(falso.notificacoes.postadas.empty()) << "the same version stays silent";

    oferecer("0.0.2");
    procurar(false);
    procurar(false);
    ASSERT_EQ(falso.notificacoes.postadas.size(), 1u);
    EXPECT_EQ(falso.notificacoes.postadas[0].first, "Nova versão do fesk.notch");
    EXPECT_EQ(falso.notificacoes.postadas[0].second,
              "A versão 0.0.2 está pronta. Clique na engrenagem do notch para atualizar.");
    EXPECT_EQ(modelo.atualizacao()->versao, "0.0.2");
    EXPECT_TRUE(modelo.mostrarAvisoDeVersao());
}

TEST_F(Atualizacao, InstallWaitsForUnfinishedWorkAndRunsOnce) {
    std::atomic<int> instalacoes = 0;
    falso.atualizacoes.aoInstalar = [&](const Atualizador::Versao&) {
        if (++instalacoes == 1) throw Atualizador::Erro("A atualização não ficou pronta");
    };
    modelo.atualizar();
    EXPECT_FALSE(modelo.atualizando()) << "nothing offered";

    modelo.atualizacao(Atualizador::Versao{"0.0.1", "fesk.notch.zip", {}, {}});
    ItemFila pausado;
    pausado.estado = ItemFila::Estado::pausado;
    modelo.itens({pausado});
    modelo.atualizar();
    EXPECT_EQ(modelo.erroAtualizacao(), "Espere o envio terminar para atualizar.");
    modelo.itens({});
    modelo.restauros({Restauracao{}});
    modelo.erroAtualizacao(std::nullopt);
    modelo.atualizar();
    EXPECT_EQ(modelo.erroAtualizacao(), "Espere o envio terminar para atualizar.");
    modelo.restauros({});
    EXPECT_FALSE(modelo.atualizando());

    modelo.atualizar();
    modelo.atualizar();
    EXPECT_TRUE(modelo.atualizando());
    EXPECT_FALSE(modelo.erroAtualizacao());
    processarAte([&] { return !modelo.atualizando(); });
    EXPECT_EQ(modelo.erroAtualizacao(), "A atualização não ficou pronta");
    EXPECT_EQ(instalacoes, 1) << "two clicks, one install";
    EXPECT_EQ(falso.encerramentos, 0);

    modelo.atualizar();
    processarAte([&] { return falso.encerramentos == 1; });
    EXPECT_EQ(instalacoes, 2);
    EXPECT_FALSE(modelo.erroAtualizacao());
}

}  // namespace
