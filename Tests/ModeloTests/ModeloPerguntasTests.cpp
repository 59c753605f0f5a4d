#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/timezone.h>

#include <QSignalSpy>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "ModeloContado.h"

using namespace FeskNotch;
using FeskTestes::urlDe;
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

using Pedido = Modelo::PedidoDeNome;

// Three hours behind UTC, with no summer time, for the C library and ICU alike; the earlier
// zone comes back at the end.
class FusoFixo {
public:
    FusoFixo() : icuAntes_(icu::TimeZone::createDefault()) {
        if (const char* tz = std::getenv("TZ")) tzAntes_ = tz;
        setenv("TZ", "<-03>3", 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("GMT-03:00"));
    }
    ~FusoFixo() {
        if (tzAntes_) {
            setenv("TZ", tzAntes_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        icu::TimeZone::adoptDefault(icuAntes_.release());
    }
    FusoFixo(const FusoFixo&) = delete;
    FusoFixo& operator=(const FusoFixo&) = delete;

private:
    std::optional<std::string> tzAntes_;
    std::unique_ptr<icu::TimeZone> icuAntes_;
};

system_clock::time_point utc(int ano, int mes, int dia, int hora, int minuto) {
    std::tm campos{};
    campos.tm_year = ano - 1900;
    campos.tm_mon = mes - 1;
    campos.tm_mday = dia;
    campos.tm_hour = hora;
    campos.tm_min = minuto;
    return system_clock::from_time_t(timegm(&campos));
}

void modificar(const fs::path& arquivo, system_clock::time_point quando) {
    const auto segundos = system_clock::to_time_t(quando);
    const timespec tempos[2] = {{segundos, 0}, {segundos, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, arquivo.c_str(), tempos, 0), 0) << arquivo;
}

class Perguntas : public FeskTestes::ComModeloContado {
protected:
    void SetUp() override {
        falso.volumes.uuids = {{casa.raiz().caminho(), "UUID-RAIZ"},
                               {casa.casa() / "cartao", "UUID-C"}};
        fs::create_directories(casa.casa() / "cartao/DCIM");
        for (const char* pasta : {"Fotos", "Outra", "Mais"})
            fs::create_directory(c(pasta));
        modelo.temChave(true);
    }

    fs::path escreverEm(const fs::path& relativo, system_clock::time_point quando) {
        const auto arquivo = escrever(relativo);
        modificar(arquivo, quando);
        return arquivo;
    }
    void comData(bool ligada) {
        auto opcoes = modelo.opcoes();
        opcoes.nomeComData = ligada;
        modelo.opcoes(opcoes);
    }
};

TEST(DiaISO, TheLocalDayInAscii) {
    FusoFixo fuso;
    EXPECT_EQ(Modelo::diaISO(utc(2024, 5, 17, 15, 0)), "2024-05-17");
    EXPECT_EQ(Modelo::diaISO(utc(2024, 5, 18, 2, 59)), "2024-05-17") << "still the 17th at UTC-3";
    EXPECT_EQ(Modelo::diaISO(utc(2024, 5, 18, 3, 0)), "2024-05-18");
    EXPECT_EQ(Modelo::diaISO(utc(1999, 12, 31, 23, 0)), "1999-12-31");
}

// Local 22:30 on the 17th is already the 18th in UTC: every dated name below shows the 17th.
TEST_F(Perguntas, DatedNamesComeFromTheCardOrTheFirstReadableLooseFile) {
    FusoFixo fuso;
    const auto dia17 = utc(2024, 5, 18, 1, 30);
    const auto dia20 = utc(2024, 5, 20, 12, 0);
    escreverEm("cartao/DCIM/100/a.jpg", dia17);
    escreverEm("cartao/DCIM/100/b.jpg", dia17);
    escreverEm("cartao/DCIM/101/c.jpg", dia20);
    fs::create_directories(c("vazio/DCIM/100"));
    falso.volumes.uuids[c("vazio")] = "UUID-V";
    escreverEm("soltos/velho.jpg", dia17);
    escreverEm("soltos/novo.jpg", dia20);
    fs::create_symlink(c("sumiu"), c("soltos/quebrado"));

    struct Caso {
        const char* nome;
        bool comData;
        QList<QUrl> soltar;
        std::string proposto;
        std::string dica;
    };
    const std::vector<Caso> casos = {
        {"a card: the day most of its photos were taken",
         true,
         {urlDe(c("cartao"))},
         "2024-05-17",
         "O cartão vai numa pasta nova."},
        {"loose files: the first in drop order whose date can be read",
         true,
         {urlDe(c("soltos/quebrado")), urlDe(c("soltos/velho.jpg")), urlDe(c("soltos/novo.jpg"))},
         "2024-05-17",
         "Os arquivos soltos vão juntos numa pasta nova."},
        {"one loose file",
         true,
         {urlDe(c("soltos/novo.jpg"))},
         "2024-05-20",
         "O arquivo vai numa pasta nova."},
        {"a card without dated files",
         true,
         {urlDe(c("vazio"))},
         "Pasta sem título",
         "O cartão vai numa pasta nova."},
        {"only a file whose date cannot be read",
         true,
         {urlDe(c("soltos/quebrado"))},
         "Pasta sem título",
         "O arquivo vai numa pasta nova."},
        {"the option off: a card",
         false,
         {urlDe(c("cartao"))},
         "Pasta sem título",
         "O cartão vai numa pasta nova."},
        {"the option off: loose files",
         false,
         {urlDe(c("soltos/velho.jpg")), urlDe(c("soltos/novo.jpg"))},
         "Pasta sem título",
         "Os arquivos soltos vão juntos numa pasta nova."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        comData(caso.comData);
        modelo.nomeNovaPasta("digitado antes");
        modelo.receber(caso.soltar);
        EXPECT_EQ(modelo.tela(), Tela::nome);
        EXPECT_EQ(modelo.nomeNovaPasta(), caso.proposto);
        EXPECT_EQ(modelo.dicaDoNome(), caso.dica);
        modelo.cancelarNome();
        ASSERT_TRUE(modelo.pedidosDeNome().empty());
    }
}

TEST_F(Perguntas, TypedNamesAreTrimmed) {
    const std::pair<std::string, std::string> casos[]{
        {"   ", "Pasta sem título"},    {"\t\n", "Pasta sem título"},
        {"", "Pasta sem título"},       {"  Viagem  à praia \n", "Viagem  à praia"},
        {"\u00A0Sítio\u2028", "Sítio"},
    };
    const auto arquivo = escrever("a.jpg");
    for (const auto& [digitado, salvo] : casos) {
        SCOPED_TRACE(digitado);
        modelo.receber({urlDe(arquivo)});
        modelo.nomeNovaPasta(digitado);
        modelo.salvarNome();
        ASSERT_FALSE(modelo.itens().empty());
        EXPECT_EQ(modelo.itens().back().nome, salvo);
    }
}

TEST_F(Perguntas, EachAnswerQueuesTheItemsOfItsKind) {
    const auto a = escrever("a.jpg");
    const auto b = escrever("b.jpg");
    modelo.pastaPadrao(Ajustes::PastaPadrao{"p1", "Tudo"});
    modelo.receber({urlDe(c("Fotos")), urlDe(c("Outra")), urlDe(c("cartao")), urlDe(a), urlDe(b)});
    ASSERT_EQ(modelo.pedidosDeNome().size(), 3u);
    EXPECT_EQ(modelo.tela(), Tela::destino);
    EXPECT_EQ(modelo.destinoTexto(), "2 pastas");
    EXPECT_TRUE(modelo.destinoDentro());

    modelo.salvarDestino();
    ASSERT_EQ(modelo.itens().size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        const ItemFila& item = modelo.itens()[n];
        EXPECT_EQ(item.nome, n == 0 ? "Fotos" : "Outra");
        EXPECT_EQ(item.pasta, c(n == 0 ? "Fotos" : "Outra"));
        EXPECT_EQ(item.dentroDe, (Ajustes::PastaPadrao{"p1", "Tudo"}));
        EXPECT_EQ(item.volume, "UUID-RAIZ");
        EXPECT_FALSE(item.cartao);
        EXPECT_FALSE(item.soltosNaRaiz);
        EXPECT_TRUE(item.soltos.empty());
    }
    EXPECT_EQ(modelo.tela(), Tela::nome) << "the card's question comes next";
    EXPECT_EQ(modelo.dicaDoNome(), "O cartão vai numa pasta nova.");

    modelo.salvarDestino();
    EXPECT_EQ(modelo.itens().size(), 2u) << "the first question is no destination";

    modelo.nomeNovaPasta(" Férias ");
    modelo.salvarNome();
    ASSERT_EQ(modelo.itens().size(), 3u);
    const ItemFila& cartao = modelo.itens()[2];
    EXPECT_EQ(cartao.nome, "Férias");
    EXPECT_EQ(cartao.pasta, c("cartao"));
    EXPECT_TRUE(cartao.cartao);
    EXPECT_EQ(cartao.volume, "UUID-C");
    EXPECT_EQ(cartao.dentroDe, std::nullopt);
    EXPECT_EQ(modelo.tela(), Tela::nome);
    EXPECT_EQ(modelo.dicaDoNome(), "Os arquivos soltos vão juntos numa pasta nova.");

    modelo.nomeNovaPasta("Soltos");
    modelo.salvarNome();
    ASSERT_EQ(modelo.itens().size(), 4u);
    const ItemFila& soltos = modelo.itens()[3];
    EXPECT_EQ(soltos.nome, "Soltos");
    EXPECT_EQ(soltos.pasta, std::nullopt);
    EXPECT_EQ(soltos.soltos, (std::vector<fs::path>{a, b}));
    EXPECT_FALSE(soltos.cartao);
    EXPECT_EQ(soltos.volume, std::nullopt);
    EXPECT_EQ(soltos.dentroDe, std::nullopt);
    EXPECT_EQ(modelo.tela(), Tela::fila);
    EXPECT_TRUE(modelo.pedidosDeNome().empty());

    modelo.salvarNome();
    EXPECT_EQ(modelo.itens().size(), 4u) << "nothing pending: only the queue shows";
    EXPECT_EQ(modelo.tela(), Tela::fila);
}

TEST_F(Perguntas, ADestinationAnsweredOnTheNameScreenMakesBackupsOfTheirOwn) {
    modelo.pastaPadrao(Ajustes::PastaPadrao{"p1", "Tudo"});
    modelo.receber({urlDe(c("Fotos"))});
    EXPECT_EQ(modelo.destinoTexto(), "Fotos");
    modelo.salvarNome();
    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.itens()[0].nome, "Fotos");
    EXPECT_EQ(modelo.itens()[0].pasta, c("Fotos"));
    EXPECT_EQ(modelo.itens()[0].dentroDe, std::nullopt);
    EXPECT_EQ(modelo.itens()[0].volume, std::nullopt);
}

TEST_F(Perguntas, TheDestinationQuestionReadsTheDefaultFolderWhenItOpens) {
    const auto a = escrever("a.jpg");
    modelo.receber({urlDe(a)});
    modelo.pastaPadrao(Ajustes::PastaPadrao{"p1", "Tudo"});
    modelo.receber({urlDe(c("Fotos")), urlDe(c("Outra")), urlDe(c("Mais"))});
    ASSERT_EQ(modelo.tela(), Tela::nome) << "the destination waits behind the loose file";

    modelo.pastaPadrao(std::nullopt);
    modelo.salvarNome();
    EXPECT_EQ(modelo.tela(), Tela::destino);
    EXPECT_EQ(modelo.destinoTexto(), "3 pastas");
    EXPECT_FALSE(modelo.destinoDentro());
    modelo.salvarDestino();
    ASSERT_EQ(modelo.itens().size(), 4u);
    for (const auto& item : modelo.itens())
        EXPECT_EQ(item.dentroDe, std::nullopt);
    EXPECT_EQ(modelo.tela(), Tela::fila);
}

TEST_F(Perguntas, DefaultFolderIsStoredPerServer) {
    Ajustes::padrao().definirTexto("servidor", "https://um.test");
    modelo.voltarDoPadrao(Tela::destino);
    modelo.escolhendoPadrao(true);
    modelo.tela(Tela::busca);
    modelo.definirPadrao(FeskCore::DriveAPI::Backup{.id = "b1", .name = "Fotos"});
    const Ajustes::PastaPadrao fotos{"b1", "Fotos"};
    EXPECT_EQ(modelo.pastaPadrao(), fotos);
    EXPECT_EQ(Ajustes::pastaPadrao(), fotos);
    EXPECT_FALSE(modelo.escolhendoPadrao());
    EXPECT_TRUE(modelo.destinoDentro());
    EXPECT_EQ(modelo.tela(), Tela::destino);

    Ajustes::padrao().definirTexto("servidor", "https://dois.test");
    EXPECT_EQ(Ajustes::pastaPadrao(), std::nullopt);
    modelo.voltarDoPadrao(Tela::ajustes);
    modelo.definirPadrao(FeskCore::DriveAPI::Backup{.id = "b2", .name = "Outro"});
    EXPECT_EQ(Ajustes::pastaPadrao(), (Ajustes::PastaPadrao{"b2", "Outro"}));
    EXPECT_EQ(modelo.tela(), Tela::ajustes);

    Ajustes::padrao().definirTexto("servidor", "https://um.test");
    EXPECT_EQ(Ajustes::pastaPadrao(), fotos) << "each server keeps its own";
    modelo.definirPadrao(std::nullopt);
    EXPECT_EQ(modelo.pastaPadrao(), std::nullopt);
    EXPECT_EQ(Ajustes::pastaPadrao(), std::nullopt);
}

TEST_F(Perguntas, LooseFilesIntoAnExistingBackup) {
    const auto a = escrever("a.jpg");
    const auto b = escrever("b.jpg");
    modelo.receber({urlDe(a), urlDe(b), urlDe(c("cartao"))});
    ASSERT_EQ(modelo.pedidosDeNome().size(), 2u);
    ASSERT_EQ(modelo.tela(), Tela::nome) << "the card question came first";
    modelo.cancelarNome();
    ASSERT_EQ(modelo.pedidosDeNome().front().caso, Pedido::soltos);
    modelo.busca("algo");

    modelo.escolherPastaParaSoltos();
    EXPECT_TRUE(modelo.escolhendoParaSoltos());
    EXPECT_TRUE(modelo.escolhendoPadrao());
    EXPECT_EQ(modelo.voltarDoPadrao(), Tela::nome);
    EXPECT_EQ(modelo.busca(), "");
    EXPECT_EQ(modelo.tela(), Tela::busca);
    EXPECT_EQ(modelo.buscasImediatas, 1);
    EXPECT_EQ(modelo.pedidosDeNome().size(), 1u) << "the question waits through the pick";

    // No backup picked: back to the name screen with the question still pending.
    modelo.definirPadrao(std::nullopt);
    EXPECT_FALSE(modelo.escolhendoParaSoltos());
    EXPECT_FALSE(modelo.escolhendoPadrao());
    EXPECT_EQ(modelo.tela(), Tela::nome);
    EXPECT_EQ(modelo.pedidosDeNome().size(), 1u);
    EXPECT_TRUE(modelo.itens().empty());
    EXPECT_EQ(modelo.pastaPadrao(), std::nullopt) << "the default folder is left alone";

    modelo.escolherPastaParaSoltos();
    modelo.definirPadrao(FeskCore::DriveAPI::Backup{.id = "b9", .name = "Viagem"});
    ASSERT_EQ(modelo.itens().size(), 1u);
    const ItemFila& item = modelo.itens()[0];
    EXPECT_EQ(item.nome, "Viagem");
    EXPECT_EQ(item.soltos, (std::vector<fs::path>{a, b}));
    EXPECT_EQ(item.dentroDe, (Ajustes::PastaPadrao{"b9", "Viagem"}));
    EXPECT_TRUE(item.soltosNaRaiz);
    EXPECT_EQ(item.pasta, std::nullopt);
    EXPECT_EQ(item.volume, std::nullopt);
    EXPECT_FALSE(item.cartao);
    EXPECT_EQ(item.rotulo(), "Viagem \u203A 2 arquivos");
    EXPECT_TRUE(modelo.pedidosDeNome().empty());
    EXPECT_EQ(modelo.tela(), Tela::fila);
    EXPECT_EQ(modelo.pastaPadrao(), std::nullopt);
    EXPECT_EQ(Ajustes::pastaPadrao(), std::nullopt);
}

// The answer queues, the next screen shows, and then the dispatcher starts what waits.
TEST_F(Perguntas, EveryAnswerRunsTheDispatcher) {
    cliente = clienteMudo();
    const auto a = escrever("a.jpg");
    using M = FeskTestes::ModeloContado;
    struct Caso {
        const char* nome;
        std::function<void(M&)> responder;
        std::string iniciado;
        Tela tela;
    };
    const std::vector<Caso> casos = {
        {"a name while another question waits",
         [&](M& m) {
             m.receber({urlDe(c("cartao")), urlDe(a)});
             m.nomeNovaPasta("Cartão");
             m.salvarNome();
         },
         "Cartão", Tela::nome},
        {"a destination",
         [&](M& m) {
             m.pastaPadrao(Ajustes::PastaPadrao{"p1", "Tudo"});
             m.receber({urlDe(c("Fotos"))});
             m.salvarDestino();
         },
         "Fotos", Tela::fila},
        {"a backup for loose files",
         [&](M& m) {
             m.receber({urlDe(a)});
             m.escolherPastaParaSoltos();
             m.definirPadrao(FeskCore::DriveAPI::Backup{.id = "b9", .name = "Viagem"});
         },
         "Viagem", Tela::fila},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        M m(geometria, ambiente());
        m.temChave(true);
        caso.responder(m);
        EXPECT_EQ(m.tela(), caso.tela);
        FeskTestes::rodarEventos();
        ASSERT_EQ(m.envios.size(), 1u);
        EXPECT_EQ(m.envios[0].nome, caso.iniciado);
    }
}

TEST_F(Perguntas, CancellingShowsTheNextQuestionThenTheQueueOrNothing) {
    const auto a = escrever("a.jpg");
    modelo.receber({urlDe(c("cartao")), urlDe(a)});
    modelo.cancelarNome();
    EXPECT_EQ(modelo.tela(), Tela::nome);
    EXPECT_EQ(modelo.dicaDoNome(), "O arquivo vai numa pasta nova.");
    modelo.cancelarNome();
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "nothing queued: the panel collapses";
    EXPECT_TRUE(modelo.itens().empty());

    ItemFila pausado;
    pausado.nome = "x";
    pausado.estado = ItemFila::Estado::pausado;
    modelo.itens({pausado});
    modelo.receber({urlDe(a)});
    modelo.cancelarNome();
    EXPECT_EQ(modelo.tela(), Tela::fila) << "a paused item keeps the queue in view";

    ItemFila falhou = pausado;
    falhou.estado = ItemFila::Estado::falha("x");
    modelo.itens({falhou});
    modelo.receber({urlDe(a)});
    modelo.cancelarNome();
    EXPECT_EQ(modelo.tela(), Tela::recolhido) << "a failed item is no unfinished work";
}

}  // namespace
