// The main tabs, the shared button and the views of the save flow.
#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "ComPainel.h"
#include "FeskNotch/Painel/AbasPrincipais.h"
#include "FeskNotch/Painel/Botao.h"
#include "FeskNotch/Painel/CampoQueMarcaTudo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/NomeDaPasta.h"
#include "FeskNotch/Painel/OndeSalvar.h"
#include "FeskNotch/Painel/Orbe.h"
#include "FeskNotch/Painel/Salvar.h"
#include "FeskNotch/Painel/Soltar.h"

using namespace FeskNotch;
using FeskTestes::clicar;
using FeskTestes::controle;
using FeskTestes::cor;
using FeskTestes::renderizar;
using FeskTestes::textos;

namespace {

namespace fs = std::filesystem;

class FluxoDeSalvar : public FeskTestes::ComPainel {
protected:
    fs::path arquivo(const std::string& nome) {
        const auto caminho = casa.casa() / nome;
        std::ofstream(caminho) << "x";
        return caminho;
    }
    fs::path pasta(const std::string& nome) {
        const auto caminho = casa.casa() / nome;
        fs::create_directories(caminho);
        return caminho;
    }
    static QUrl url(const fs::path& caminho) {
        return QUrl::fromLocalFile(QString::fromStdString(caminho.string()));
    }

    // Shows `vista` in a window of its own, active, at `tamanho`.
    static void mostrar(QWidget& vista, QSize tamanho) {
        vista.setPalette(Color::paletaEscura());
        vista.resize(tamanho);
        vista.show();
        vista.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&vista));
    }
};

bool eDestaque(const QColor& c) {
    const QColor d = Color::destaque();
    return std::abs(c.red() - d.red()) < 8 && std::abs(c.green() - d.green()) < 8 &&
           std::abs(c.blue() - d.blue()) < 8 && c.alpha() == 255;
}

TEST_F(FluxoDeSalvar, TheTabsOpenTheirScreensAndShowTheSelectedOne) {
    ItemFila cancelado;
    cancelado.nome = "Velha";
    cancelado.estado = ItemFila::Estado::cancelado;
    ItemFila esperando;
    esperando.nome = "Fotos";
    struct Caso {
        const char* nome;
        std::vector<ItemFila> itens;
        const char* aba;
        Tela depois;
    };
    const std::vector<Caso> casos = {
        {"empty queue", {}, "Enviar", Tela::salvar},
        {"only a cancelled item", {cancelado}, "Enviar", Tela::fila},
        {"one waiting item", {esperando}, "Enviar", Tela::fila},
        {"restore", {esperando}, "Restaurar", Tela::busca},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.tela(Tela::ajustes);
        modelo.itens(caso.itens);
        AbasPrincipais abas(modelo);
        abas.resize(420, AbasPrincipais::altura);
        clicar(controle<QAbstractButton>(abas, QString::fromLatin1(caso.aba)));
        EXPECT_EQ(modelo.tela(), caso.depois);

        const auto gravados = FeskTestes::GravadorDePintura::gravar(abas);
        ASSERT_EQ(gravados.size(), 2u);
        EXPECT_EQ(gravados[0].texto, "Enviar");
        EXPECT_EQ(gravados[1].texto, "Restaurar");
        const bool enviar = caso.depois != Tela::busca;
        EXPECT_EQ(gravados[0].cor, enviar ? QColor(Qt::white) : Color::apagado);
        EXPECT_EQ(gravados[1].cor, enviar ? Color::apagado : QColor(Qt::white));
        EXPECT_EQ(gravados[0].fonte.pixelSize(), 13);
        renderizar(abas, std::string("vistas-abas-") + (enviar ? "enviar" : "restaurar"));
    }
}

TEST_F(FluxoDeSalvar, ThePromptAndTheDropScreenSayWhatToDo) {
    Salvar salvar;
    salvar.resize(420, 136);
    EXPECT_EQ(textos(salvar),
              (std::vector<QString>{
                  "Arraste uma pasta até aqui",
                  "Pastas, cartões ou arquivos soltos. Vários de uma vez entram na fila."}));
    renderizar(salvar, "vistas-salvar");

    for (const auto& [n, contagem] :
         std::vector<std::pair<int, QString>>{{0, "0 itens"}, {1, "1 item"}, {12, "12 itens"}}) {
        SCOPED_TRACE(n);
        modelo.arrastando(n);
        Soltar soltar(modelo);
        soltar.resize(260, 112);
        EXPECT_EQ(textos(soltar), (std::vector<QString>{"Solte para salvar", contagem}));
    }
    Soltar soltar(modelo);
    soltar.resize(260, 112);
    EXPECT_FALSE(soltar.orbe().destaque());
    modelo.alvoDoSoltar(true);
    EXPECT_TRUE(soltar.orbe().destaque());
    renderizar(soltar, "vistas-soltar");
}

TEST_F(FluxoDeSalvar, TheNameScreenOffersAnExistingFolderOnlyForLooseFiles) {
    const auto volume = pasta("CARTAO");
    fs::create_directories(volume / "DCIM");
    falso.volumes.uuids[volume] = "UUID-CARTAO";
    struct Caso {
        const char* nome;
        std::function<void()> perguntar;
        std::vector<QString> botoes;
    };
    const std::vector<Caso> casos = {
        {"loose files",
         [&] {
             modelo.receber({url(arquivo("a.txt")), url(arquivo("b.txt"))});
         },
         {"Salvar", "Pôr numa pasta existente", "Cancelar"}},
        {"card", [&] { modelo.receber({url(volume)}); }, {"Salvar", "Cancelar"}},
        {"no question", [&] { modelo.tela(Tela::nome); }, {"Salvar", "Cancelar"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.recolher();
        caso.perguntar();
        ASSERT_EQ(modelo.tela(), Tela::nome);
        NomeDaPasta nome(modelo);
        nome.resize(420, 156);
        EXPECT_EQ(FeskTestes::nomesDosControles<Botao>(nome), caso.botoes);
        const auto escritos = textos(nome);
        ASSERT_GE(escritos.size(), 2u);
        EXPECT_EQ(escritos[0], "Nome da pasta");
        EXPECT_EQ(escritos[1], QString::fromStdString(modelo.dicaDoNome()));
        renderizar(nome, std::string("vistas-nome-") + caso.nome);
    }

    modelo.recolher();
    modelo.receber({url(arquivo("c.txt"))});
    NomeDaPasta nome(modelo);
    nome.resize(420, 156);
    clicar(controle<Botao>(nome, "Pôr numa pasta existente"));
    EXPECT_TRUE(modelo.escolhendoParaSoltos());
    EXPECT_TRUE(modelo.escolhendoPadrao());
    EXPECT_EQ(modelo.voltarDoPadrao(), Tela::nome);
    EXPECT_EQ(modelo.busca(), "");
    EXPECT_EQ(modelo.tela(), Tela::busca);
    EXPECT_EQ(modelo.pedidosDeNome().size(), 1u) << "the question waits for the pick";
}

TEST_F(FluxoDeSalvar, TypingNamesTheFolderAndReturnSavesItOnce) {
    modelo.receber({url(arquivo("a.txt")), url(arquivo("b.txt"))});
    NomeDaPasta nome(modelo);
    mostrar(nome, {420, 156});
    auto* campo = nome.findChild<CampoQueMarcaTudo*>();
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->text(), "Pasta sem título");
    campo->setFocus();
    campo->clear();
    QSignalSpy mudancas(&modelo, &Modelo::alterouNomeNovaPasta);
    QTest::keyClicks(campo, "Praia");
    EXPECT_EQ(mudancas.count(), 5) << "one change per key";
    EXPECT_EQ(modelo.nomeNovaPasta(), "Praia");

    modelo.nomeNovaPasta("Serra");
    EXPECT_EQ(campo->text(), "Serra");
    campo->setCursorPosition(2);
    campo->mostrar("Serra");
    EXPECT_EQ(campo->cursorPosition(), 2) << "an equal value leaves the cursor";

    QTest::keyClick(campo, Qt::Key_Return);
    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.itens()[0].nome, "Serra");
    EXPECT_EQ(modelo.itens()[0].soltos.size(), 2u);
    EXPECT_EQ(modelo.tela(), Tela::fila);
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(modelo.itens().size(), 1u) << "nothing more to answer";
}

TEST_F(FluxoDeSalvar, TheFieldTakesTheFocusWithItsTextSelectedAfterAMoment) {
    QWidget janela;
    auto* campo = new CampoQueMarcaTudo(
        "Pasta sem título", falso.agenda, [](const QString&) {}, [] {}, &janela);
    campo->resize(280, 40);
    auto* outro = new QLineEdit(&janela);
    outro->move(0, 50);
    mostrar(janela, {300, 100});
    outro->setFocus();
    falso.agenda.avancar(0.14);
    EXPECT_FALSE(campo->hasSelectedText());
    EXPECT_FALSE(campo->hasFocus());
    falso.agenda.avancar(0.01);
    EXPECT_TRUE(campo->hasFocus());
    EXPECT_EQ(campo->selectedText(), "Pasta sem título");
    renderizar(janela, "vistas-campo");

    auto* efemero = new CampoQueMarcaTudo(
        "x", falso.agenda, [](const QString&) {}, [] {}, &janela);
    EXPECT_EQ(falso.agenda.pendentes().size(), 1u);
    delete efemero;
    EXPECT_TRUE(falso.agenda.pendentes().empty()) << "its focus went with it";
    falso.agenda.avancar(1);
    EXPECT_TRUE(campo->hasFocus());
}

TEST_F(FluxoDeSalvar, TheDestinationOptionsFollowTheDefaultFolder) {
    struct Caso {
        const char* nome;
        bool padrao;
        bool dentro;
        bool dentroMarcada;
        bool novoMarcado;
    };
    const std::vector<Caso> casos = {
        {"no default, inside", false, true, false, true},
        {"no default, new", false, false, false, true},
        {"default, inside", true, true, true, false},
        {"default, new", true, false, false, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.pastaPadrao(caso.padrao ? std::optional(Ajustes::PastaPadrao{"b1", "Arquivo Geral"})
                                       : std::nullopt);
        modelo.destinoDentro(caso.dentro);
        modelo.destinoTexto("3 pastas");
        OndeSalvar onde(modelo);
        onde.resize(360, 182);
        EXPECT_EQ(onde.dentro().isVisibleTo(&onde), caso.padrao);
        if (caso.padrao) {
            EXPECT_EQ(onde.dentro().marcada(), caso.dentroMarcada);
        }
        EXPECT_EQ(onde.novo().marcada(), caso.novoMarcado);
        const QImage imagem = renderizar(onde, std::string("vistas-destino-") + caso.nome);
        const auto anel = [&](const OndeSalvar::Opcao& opcao) {
            return eDestaque(cor(imagem, opcao.mapTo(&onde, QPointF(12 + 7.5 + 5, 19))));
        };
        EXPECT_EQ(anel(onde.novo()), caso.novoMarcado);
        if (caso.padrao) {
            EXPECT_EQ(anel(onde.dentro()), caso.dentroMarcada);
        }
        const auto escritos = textos(onde);
        EXPECT_EQ(escritos[0], "Onde salvar?");
        EXPECT_EQ(escritos[1], "3 pastas");
        EXPECT_EQ(std::count(escritos.begin(), escritos.end(), "Arquivo Geral"), caso.padrao);
    }
}

TEST_F(FluxoDeSalvar, TheDestinationAnswers) {
    modelo.pastaPadrao(Ajustes::PastaPadrao{"b1", "Arquivo Geral"});
    modelo.receber({url(pasta("Viagem"))});
    ASSERT_EQ(modelo.tela(), Tela::destino);
    OndeSalvar onde(modelo);
    mostrar(onde, {360, 182});

    clicar(const_cast<OndeSalvar::Opcao*>(&onde.novo()));
    EXPECT_FALSE(modelo.destinoDentro());
    clicar(const_cast<OndeSalvar::Opcao*>(&onde.dentro()));
    EXPECT_TRUE(modelo.destinoDentro());

    QTest::keyClick(&onde, Qt::Key_Return);
    ASSERT_EQ(modelo.itens().size(), 1u);
    EXPECT_EQ(modelo.itens()[0].nome, "Viagem");
    ASSERT_TRUE(modelo.itens()[0].dentroDe);
    EXPECT_EQ(modelo.itens()[0].dentroDe->id, "b1");
    EXPECT_EQ(modelo.tela(), Tela::fila);

    modelo.receber({url(pasta("Serra"))});
    ASSERT_EQ(modelo.tela(), Tela::destino);
    modelo.destinoDentro(false);
    clicar(controle<Botao>(onde, "Trocar"));
    EXPECT_FALSE(modelo.destinoDentro()) << "its row stays unmarked";
    EXPECT_FALSE(modelo.escolhendoParaSoltos());
    EXPECT_TRUE(modelo.escolhendoPadrao());
    EXPECT_EQ(modelo.voltarDoPadrao(), Tela::destino);
    EXPECT_EQ(modelo.tela(), Tela::busca);
}

TEST_F(FluxoDeSalvar, TheButtonsTwoSizesAndTwoLooks) {
    struct Caso {
        bool claro;
        bool compacto;
        int altura;
        int letra;
        QColor texto;
    };
    for (const Caso& caso :
         {Caso{true, false, 30, 13, QColor::fromRgbF(0.11f, 0.11f, 0.12f)},
          Caso{false, false, 30, 13, Qt::white}, Caso{false, true, 24, 12, Qt::white}}) {
        SCOPED_TRACE(std::to_string(caso.claro) + std::to_string(caso.compacto));
        Botao botao("Salvar", caso.claro, caso.compacto);
        EXPECT_EQ(botao.height(), caso.altura);
        const auto gravados = FeskTestes::GravadorDePintura::gravar(botao);
        ASSERT_EQ(gravados.size(), 1u);
        EXPECT_EQ(gravados[0].texto, "Salvar");
        EXPECT_EQ(gravados[0].fonte.pixelSize(), caso.letra);
        EXPECT_EQ(gravados[0].fonte.weight(), QFont::DemiBold);
        EXPECT_EQ(gravados[0].cor, caso.texto);
        const QImage imagem =
            renderizar(botao, std::string("vistas-botao-") + (caso.claro ? "claro" : "escuro") +
                                  (caso.compacto ? "-compacto" : ""));
        if (caso.claro) {
            EXPECT_EQ(cor(imagem, {caso.altura / 2.0, 1.0}), cor(imagem, {caso.altura / 2.0, 4.0}))
                << "no visible outline";
        }

        QSignalSpy cliques(&botao, &Botao::clicked);
        QTest::mouseClick(&botao, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(cliques.count(), 0) << "the corner lies outside the capsule";
        clicar(&botao);
        EXPECT_EQ(cliques.count(), 1);
    }
}

}  // namespace
