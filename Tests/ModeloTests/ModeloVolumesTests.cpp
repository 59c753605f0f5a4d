// Volumes unmounted under queued items, mounted again, and memory cards coming in.
#include <gtest/gtest.h>

#include <fstream>

#include "ModeloDeTeste.h"

using namespace FeskNotch;
using FeskTestes::registro;
using FeskTestes::rodarEventos;
namespace fs = std::filesystem;

namespace {

using Estado = ItemFila::Estado;
const std::string desconectado = Modelo::motivoDiscoDesconectado;

class VolumesTeste : public FeskTestes::ComModelo, public testing::Test {
protected:
    VolumesTeste() { fs::create_directories(midia / "Card" / "DCIM"); }

    // An item of `pasta`, made as a drop makes it, in `estado` and with `motivo`.
    static ItemFila de(const fs::path& pasta, Estado estado = {},
                       std::optional<std::string> motivo = {},
                       std::optional<std::string> volume = {}) {
        ItemFila item;
        item.nome = pasta.filename().string();
        item.pasta = pasta;
        item.estado = std::move(estado);
        item.motivo = std::move(motivo);
        item.volume = std::move(volume);
        return item;
    }

    // An item of loose files, as the name question makes it.
    static ItemFila deSoltos(std::vector<fs::path> soltos, Estado estado = {},
                             std::optional<std::string> motivo = {}) {
        ItemFila item;
        item.nome = "Soltos";
        item.soltos = std::move(soltos);
        item.estado = std::move(estado);
        item.motivo = std::move(motivo);
        return item;
    }

    const fs::path midia = casa.casa() / "media";
    const fs::path card = midia / "Card";
};

TEST_F(VolumesTeste, AnUnmountPausesTheActiveItemsOnThatVolumeOnly) {
    auto enviando = de(card);
    auto esperando = de(card / "DCIM");
    auto pausado = de(card / "b", Estado::pausado, "Pausado por você");
    auto falhou = de(card / "c", Estado::falha("x"));
    auto concluido = de(card / "d", Estado::concluido);
    auto outroCartao = de(midia / "Card 2");
    auto soltos = pasta("S");
    soltos.pasta.reset();
    // One of the files on the card is enough; none there, and the item goes on.
    const auto soltosNoCartao = deSoltos({midia / "Outro" / "a.jpg", card / "DCIM" / "b.jpg"});
    const auto soltosNoOutro = deSoltos({midia / "Card 2" / "a.jpg"}, Estado::pausado);
    modelo.itens({enviando, esperando, pausado, falhou, concluido, outroCartao, soltos,
                  soltosNoCartao, soltosNoOutro});
    modelo.proximo();
    rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u);
    ASSERT_EQ(modelo.envios[0].id, enviando.id);

    modelo.discoSaiu(card);
    struct Esperado {
        Estado::Caso estado;
        std::optional<std::string> motivo;
    };
    const std::vector<Esperado> esperados = {
        {Estado::pausado, desconectado},   {Estado::pausado, desconectado},
        {Estado::pausado, desconectado},   {Estado::falhou, std::nullopt},
        {Estado::concluido, std::nullopt}, {Estado::esperando, std::nullopt},
        {Estado::esperando, std::nullopt}, {Estado::pausado, desconectado},
        {Estado::pausado, std::nullopt},
    };
    for (std::size_t n = 0; n < esperados.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(modelo.itens()[n].estado.caso(), esperados[n].estado);
        EXPECT_EQ(modelo.itens()[n].motivo, esperados[n].motivo);
    }
    EXPECT_TRUE(modelo.tokenDaTarefa().stop_requested());
    EXPECT_EQ(modelo.aviso(), std::nullopt);
    const auto log = registro();
    const std::string linha = "] disco saiu no meio do envio: Card\n";
    ASSERT_NE(log.find(linha), std::string::npos) << log;
    EXPECT_EQ(log.find(linha), log.rfind(linha)) << "one line per unmount";
}

TEST_F(VolumesTeste, CardDoesNotPauseCard2ButItsLogLineIsWritten) {
    modelo.itens({de(midia / "Card 2")});
    modelo.discoSaiu(card);
    EXPECT_EQ(modelo.itens()[0].estado, Estado::esperando);
    EXPECT_EQ(modelo.itens()[0].motivo, std::nullopt);
    EXPECT_NE(registro().find("] disco saiu no meio do envio: Card\n"), std::string::npos);

    modelo.itens({de(midia / "Outro")});
    modelo.discoSaiu(midia / "Vazio");
    EXPECT_EQ(registro().find("Vazio"), std::string::npos) << "no active item: no line";

    modelo.itens({deSoltos({midia / "Card 3" / "a.jpg"})});
    modelo.discoSaiu(midia / "Card 3");
    EXPECT_NE(registro().find("] disco saiu no meio do envio: Card 3\n"), std::string::npos)
        << "loose files on it count too";
}

TEST_F(VolumesTeste, ARemountResumesTheItemsItCanFind) {
    fs::create_directories(card / "Fotos");
    std::ofstream(card / "Fotos" / "a.jpg") << "a";
    falso.volumes.uuids[card] = "AAAA-1111";
    struct Caso {
        const char* nome;
        ItemFila item;
        bool retoma;
    };
    const std::vector<Caso> casos = {
        {"same UUID", de(card, Estado::pausado, desconectado, "AAAA-1111"), true},
        {"no UUID recorded, a failed one", de(card / "Fotos", Estado::falha("x"), desconectado),
         true},
        {"another UUID", de(card / "DCIM", Estado::pausado, desconectado, "BBBB-2222"), false},
        {"folder moved away", de(card / "Sumiu", Estado::pausado, desconectado), false},
        {"paused for another reason", de(card, Estado::pausado, "Pausado por você"), false},
        {"on Card 2", de(midia / "Card 2", Estado::pausado, desconectado), false},
        {"loose files, one of them back",
         deSoltos({card / "Fotos" / "a.jpg", card / "Fotos" / "apagado.jpg"}, Estado::pausado,
                  desconectado),
         true},
        {"loose files, none back",
         deSoltos({card / "Sumiu" / "a.jpg"}, Estado::pausado, desconectado), false},
    };
    Modelo::Itens itens;
    for (const auto& caso : casos)
        itens.push_back(caso.item);
    modelo.itens(itens);

    EXPECT_TRUE(modelo.discoVoltou(card / ""));
    for (std::size_t n = 0; n < casos.size(); ++n) {
        SCOPED_TRACE(casos[n].nome);
        const auto& item = modelo.itens()[n];
        if (casos[n].retoma) {
            EXPECT_TRUE(item.estado == Estado::esperando || item.estado == Estado::preparando);
            EXPECT_EQ(item.motivo, std::nullopt);
        } else {
            EXPECT_EQ(item.estado, casos[n].item.estado);
            EXPECT_EQ(item.motivo, casos[n].item.motivo);
        }
    }
    rodarEventos();
    ASSERT_EQ(modelo.envios.size(), 1u) << "the dispatcher ran";
    EXPECT_EQ(modelo.envios[0].id, casos[0].item.id);

    EXPECT_FALSE(modelo.discoVoltou(card)) << "nothing left to resume";
}

TEST_F(VolumesTeste, ACardIsOfferedOnlyWhenNothingResumedAndItIsWanted) {
    falso.volumes.uuids[card] = "AAAA-1111";
    const auto pergunta = Modelo::PedidoDeNome{Modelo::PedidoDeNome::cartao, {card}};
    struct Caso {
        const char* nome;
        bool perguntar;
        bool chave;
        Modelo::Itens itens;
        bool oferecido;
    };
    const std::vector<Caso> casos = {
        {"wanted", true, true, {}, true},
        {"another card of the same name",
         true,
         true,
         {de(card, Estado::pausado, desconectado, "BBBB-2222")},
         true},
        {"the option off", false, true, {}, false},
        {"no key", true, false, {}, false},
        {"already queued", true, true, {de(card, Estado::pausado)}, false},
        {"its own items resumed",
         true,
         true,
         {de(card, Estado::pausado, desconectado, "AAAA-1111")},
         false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        FeskTestes::ModeloDeTeste m(geometria, ambiente());
        auto opcoes = m.opcoes();
        opcoes.perguntarCartao = caso.perguntar;
        m.opcoes(opcoes);
        m.temChave(caso.chave);
        m.itens(caso.itens);
        m.cartaoEntrou(card);
        EXPECT_EQ(m.pedidosDeNome(),
                  caso.oferecido ? std::vector{pergunta} : std::vector<Modelo::PedidoDeNome>{});
    }
}

}  // namespace
