// Saving the account, signing out and quitting, against fesk-drive-local.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "FeskNotch/Servicos/ArquivoDaChave.h"
#include "FeskNotch/Servicos/Lugares.h"
#include "ModeloNoServico.h"

using namespace FeskNotch;
using FeskTestes::processarAte;

namespace {

using Estado = ItemFila::Estado;

class Conta : public FeskTestes::ModeloNoServico {
protected:
    // The base address without its final "/".
    std::string base() {
        auto texto = servico->base();
        texto.pop_back();
        return texto;
    }

    void salvar(const std::string& servidor, const std::string& chave) {
        modelo.servidorTexto(servidor);
        modelo.chaveTexto(chave);
        modelo.salvarAjustes();
    }
    void esperarResposta() {
        processarAte([&] { return !modelo.testando(); });
    }

    static std::optional<std::string> guardado(const char* chave) {
        return Ajustes::padrao().texto(chave);
    }
};

TEST_F(Conta, RefusedInputShowsOneLineAndStoresNothing) {
    const std::string prefixo = "Cole a chave do fesk.drive (começa com fsk_)";
    const std::string invalido = "Endereço do servidor inválido";
    struct Caso {
        const char* nome;
        std::string servidor;
        std::string chave;
        bool semChaveGuardada;
        std::string erro;
    };
    const Caso casos[] = {
        {"blank address", "   ", "fsk_x", false, invalido},
        {"scheme alone", "https://", "fsk_x", false, invalido},
        {"remote http", "http://exemplo.com.br", "fsk_x", false, invalido},
        {"a name that begins like this machine", "http://127.evil.example", "fsk_x", false,
         invalido},
        {"user information", "https://user:senha@drive.exemplo", "fsk_x", false, invalido},
        {"user information, no scheme", "user@drive.exemplo", "fsk_x", false, invalido},
        {"another scheme", "ftp://127.0.0.1", "fsk_x", false, invalido},
        {"prefix in another case", base(), "FSK_chave-de-teste", false, prefixo},
        {"no prefix", base(), "chave-de-teste", false, prefixo},
        {"line break inside", base(), "fsk_chave\r\nX-Outro: 1", false, prefixo},
        {"empty field, no stored key", base(), "", true, prefixo},
        {"empty field, stored key, another host", "https://outro.exemplo", "", false, prefixo},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.semChaveGuardada) Ajustes::chave(std::nullopt);
        const auto antes = Ajustes::padrao().texto("servidor");
        salvar(caso.servidor, caso.chave);
        EXPECT_EQ(modelo.erroAjustes(), caso.erro);
        EXPECT_FALSE(modelo.testando());
        EXPECT_EQ(Ajustes::padrao().texto("servidor"), antes);
        EXPECT_EQ(modelo.servidorTexto(), caso.servidor) << "left as typed";
        if (caso.semChaveGuardada) Ajustes::chave(std::string(chave));
    }
    EXPECT_TRUE(servico->pedidos().empty()) << "nothing went to the service";
    EXPECT_EQ(ArquivoDaChave::ler(), std::string(chave));
}

TEST_F(Conta, AcceptedKeyIsStoredAndTheWaitingItemStarts) {
    modelo.sairDaConta();
    ItemFila item;
    item.nome = "Fotos";
    item.pasta = "/dados/Fotos";
    modelo.itens({item});
    modelo.proximo();
    FeskTestes::rodarEventos();
    ASSERT_TRUE(modelo.envios.empty()) << "no key, nothing starts";

    salvar("  " + base() + "///\n", "fsk_outra-chave\n");
    EXPECT_TRUE(modelo.testando());
    EXPECT_FALSE(modelo.erroAjustes());
    esperarResposta();

    EXPECT_FALSE(modelo.erroAjustes());
    EXPECT_EQ(guardado("servidor"), base()) << "trimmed, without the trailing slashes";
    EXPECT_EQ(ArquivoDaChave::ler(), "fsk_outra-chave");
    struct stat estado {};
    ASSERT_EQ(::stat((Lugares::dados() / "fesk.notch" / "chave").c_str(), &estado), 0);
    EXPECT_EQ(estado.st_mode & 0777, 0600u);
    EXPECT_EQ(guardado("email"), "teste@fesk.local");
    EXPECT_EQ(modelo.email(), "teste@fesk.local");
    EXPECT_TRUE(modelo.temChave());
    EXPECT_EQ(modelo.chaveTexto(), "");
    EXPECT_EQ(modelo.tela(), Tela::busca);
    const auto conta = servico->pedidos("me");
    ASSERT_EQ(conta.size(), 1u);
    EXPECT_EQ(conta[0].cabecalhos.at("authorization"), "Bearer fsk_outra-chave");
    FeskTestes::rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u);
    EXPECT_EQ(modelo.envios[0].id, item.id);
}

TEST_F(Conta, EmptyFieldSendsTheStoredKeyOnlyToItsOwnServer) {
    salvar(base() + "/outro-caminho", "");
    esperarResposta();
    EXPECT_FALSE(modelo.erroAjustes());
    EXPECT_EQ(guardado("servidor"), base() + "/outro-caminho");
    const auto conta = servico->pedidos("me");
    ASSERT_EQ(conta.size(), 1u);
    EXPECT_EQ(conta[0].caminho, "/outro-caminho/api/qv/me");
    EXPECT_EQ(conta[0].cabecalhos.at("authorization"), std::string("Bearer ") + chave);
}

TEST_F(Conta, ARedirectAwayFromTheServerIsAnUnexpectedAnswerNotABadKey) {
    FeskTestes::ServicoLocal outro{configuracao()};
    servico->programar({.rota = "me", .redirecionar = outro->base() + "api/qv/me"});
    salvar(base(), "fsk_outra-chave");
    esperarResposta();
    EXPECT_EQ(modelo.erroAjustes(), "Resposta inesperada do fesk.drive");
    EXPECT_TRUE(outro->pedidos().empty()) << "neither the key nor the request went there";
    EXPECT_EQ(ArquivoDaChave::ler(), std::string(chave));
}

TEST_F(Conta, RefusedKeyShowsTheServiceTextAndStoresNothing) {
    Ajustes::padrao().remover("email");
    salvar(base(), "fsk_errada");
    esperarResposta();
    EXPECT_EQ(modelo.erroAjustes(), "Chave inválida");
    EXPECT_EQ(ArquivoDaChave::ler(), std::string(chave));
    EXPECT_FALSE(guardado("email"));
    EXPECT_EQ(modelo.chaveTexto(), "fsk_errada");
    EXPECT_NE(modelo.tela(), Tela::busca);
}

TEST_F(Conta, SignOutForgetsKeyAndEmailButKeepsTheQueueAndTheRunningUpload) {
    Ajustes::padrao().definirTexto("email", "teste@fesk.local");
    modelo.email("teste@fesk.local");
    modelo.temChave(true);
    modelo.itens(
        {ItemFila{.nome = "A", .pasta = "/dados/A"}, ItemFila{.nome = "B", .pasta = "/dados/B"}});
    modelo.proximo();
    FeskTestes::rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u);
    const auto servidorAntes = guardado("servidor");

    modelo.sairDaConta();

    EXPECT_FALSE(ArquivoDaChave::ler());
    EXPECT_FALSE(Ajustes::chave()) << "the keychain move never runs again";
    EXPECT_EQ(Ajustes::padrao().booleano("chaveForaDoChaveiro"), true);
    EXPECT_FALSE(guardado("email"));
    EXPECT_FALSE(modelo.email());
    EXPECT_FALSE(modelo.temChave());
    EXPECT_EQ(guardado("servidor"), servidorAntes);
    ASSERT_EQ(modelo.itens().size(), 2u);
    EXPECT_EQ(modelo.itens()[0].estado.caso(), Estado::preparando) << "the upload goes on";
    EXPECT_FALSE(modelo.tokenDaTarefa().stop_requested());

    modelo.alterarItem(modelo.itens()[0].id,
                       [](ItemFila& item) { item.estado = Estado::concluido; });
    modelo.terminouEnvio();
    FeskTestes::rodarEventos();
    EXPECT_EQ(modelo.envios.size(), 1u) << "no further item without a key";
}

TEST_F(Conta, QuitAsksOnlyWithUnfinishedItems) {
    struct Caso {
        const char* nome;
        Estado::Caso estado;
        bool restauro;
        bool resposta;
        int perguntas;
        int encerramentos;
    };
    const Caso casos[] = {
        {"paused item, stay", Estado::pausado, false, false, 1, 0},
        {"paused item, quit", Estado::pausado, false, true, 1, 1},
        {"waiting item, quit", Estado::esperando, false, true, 1, 1},
        {"only finished and cancelled", Estado::concluido, false, false, 0, 1},
        {"only a restore", Estado::cancelado, true, false, 0, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::AmbienteFalso falso;
        falso.perguntas.sair = caso.resposta;
        auto ambiente = falso.ambiente();
        ambiente.cliente = [] { return std::nullopt; };
        FeskTestes::ModeloDeTeste m{geometria, ambiente};
        ItemFila item;
        item.estado = caso.estado;
        m.itens({item, ItemFila{.estado = Estado::cancelado}});
        if (caso.restauro) m.restauros({Restauracao{}});
        m.sair();
        EXPECT_EQ(falso.perguntas.perguntasDeSaida, caso.perguntas);
        EXPECT_EQ(falso.encerramentos, caso.encerramentos);
    }
}

}  // namespace
