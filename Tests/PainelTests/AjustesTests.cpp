// The settings screen: frame, account tab and the option tabs.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ComPainel.h"
#include "FeskNotch/Painel/AjustesVista.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Fontes.h"
#include "FeskNotch/Painel/Interruptor.h"
#include "FeskNotch/Servicos/InicioAutomatico.h"

using namespace FeskNotch;
using FeskTestes::clicar;
using FeskTestes::controle;
using FeskTestes::renderizar;

namespace {

// The view on the panel's black, saved as $FESK_VISTAS_PNG/<nome>.png to look at.
void verNoPreto(QWidget& v, const std::string& nome) {
    const QString pasta = qEnvironmentVariable("FESK_VISTAS_PNG");
    if (pasta.isEmpty()) return;
    QImage imagem(v.size() * 2, QImage::Format_ARGB32_Premultiplied);
    imagem.setDevicePixelRatio(2);
    imagem.fill(Qt::black);
    v.render(&imagem, QPoint(), QRegion(), QWidget::DrawChildren);
    imagem.save(pasta + "/" + QString::fromStdString(nome) + ".png");
}

class AjustesTest : public FeskTestes::ComPainel {
protected:
    AjustesTest() { modelo.tela(Tela::ajustes); }

    std::unique_ptr<AjustesVista> vista() {
        auto v = std::make_unique<AjustesVista>(modelo);
        v->setPalette(Color::paletaEscura());
        v->setFont(Fontes::sistema(13));
        v->resize(420, 420);
        v->show();
        QApplication::processEvents();
        return v;
    }

    // The texts drawn once the rebuilt rows are laid out.
    static std::vector<QString> textos(QWidget& v) {
        QApplication::processEvents();
        return FeskTestes::textos(v);
    }

    static bool mostra(QWidget& v, const QString& texto) {
        const auto escritos = textos(v);
        return std::find(escritos.begin(), escritos.end(), texto) != escritos.end();
    }

    static bool ligado(QWidget& v, const QString& titulo) {
        auto* chave = controle<Interruptor>(v, titulo);
        EXPECT_NE(chave, nullptr) << titulo.toStdString();
        return chave && chave->ligado();
    }
};

TEST_F(AjustesTest, WithoutAKeyOnlyTheAccountTabShowsWithSaveAndTheKeyPage) {
    modelo.temChave(false);
    modelo.email(std::string("ana@exemplo.com"));
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    auto v = vista();
    const auto escritos = textos(*v);
    for (const char* ausente : {"Envio", "Geral", "ana@exemplo.com", "Desconectar"})
        EXPECT_FALSE(mostra(*v, ausente)) << ausente;
    const QStringList esperados{
        "fesk",
        ".notch",
        "Para enviar ao fesk.drive, gere uma chave no painel (Configurações, Integrações, "
        "fesk.drive) e cole aqui.",
        "Servidor",
        "feskdrive.com.br",
        "Chave",
        "fsk_…",
        "Salvar",
        "Gerar chave"};
    EXPECT_EQ(QStringList(escritos.begin(), escritos.end()).join(" ").toStdString(),
              esperados.join(" ").toStdString());
    verNoPreto(*v, "vistas-ajustes-sem-chave");

    modelo.testando(true);
    EXPECT_TRUE(mostra(*v, "Conferindo…"));
    EXPECT_FALSE(mostra(*v, "Salvar"));
}

TEST_F(AjustesTest, WithAKeyTheTabBarTheStoredHintAndOnlyDisconnect) {
    modelo.email(std::string("ana@exemplo.com"));
    modelo.abaAjustes(Modelo::AbaAjustes::conta);
    auto v = vista();
    for (const char* texto : {"Envio", "Cartão", "Geral", "Conta", "ana@exemplo.com",
                              "Guardada neste computador", "Desconectar"})
        EXPECT_TRUE(mostra(*v, texto)) << texto;
    for (const char* texto : {"Salvar", "Gerar chave", "fsk_…"})
        EXPECT_FALSE(mostra(*v, texto)) << texto;
    verNoPreto(*v, "vistas-ajustes-conta");

    clicar(controle(*v, "Desconectar"));
    EXPECT_FALSE(modelo.temChave());
    EXPECT_FALSE(mostra(*v, "ana@exemplo.com")) << "an e-mail left over without a key";
    EXPECT_TRUE(mostra(*v, "Salvar"));
}

TEST_F(AjustesTest, TheServerShowsItsHostOrTheTextAsTyped) {
    modelo.temChave(false);
    const std::pair<std::string, QString> casos[] = {
        {"https://ana:segredo@drive.exemplo.com:8443/api/v1", "drive.exemplo.com"},
        {"drive.exemplo.com", "drive.exemplo.com"},
        {"http://localhost:8080", "localhost"},
    };
    auto v = vista();
    for (const auto& [texto, mostrado] : casos) {
        SCOPED_TRACE(texto);
        modelo.servidorTexto(texto);
        EXPECT_TRUE(mostra(*v, mostrado));
        for (const auto& t : textos(*v))
            EXPECT_FALSE(t.contains("segredo"));
    }
}

TEST_F(AjustesTest, TheTypedKeyReachesTheModelAndIsNeverDrawnAndSaveReportsTheModelsError) {
    modelo.temChave(false);
    auto v = vista();
    auto* campo = controle<QLineEdit>(*v, "Chave");
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->echoMode(), QLineEdit::Password);
    QTest::keyClicks(campo, "fsk_segredo");
    EXPECT_EQ(modelo.chaveTexto(), "fsk_segredo");
    for (const auto& t : textos(*v))
        EXPECT_FALSE(t.contains("segredo")) << t.toStdString();

    modelo.chaveTexto("outra");
    EXPECT_EQ(campo->text(), "outra") << "the model's value shows";
    clicar(controle(*v, "Salvar"));
    EXPECT_EQ(modelo.erroAjustes(), "Cole a chave do fesk.drive (começa com fsk_)");
    EXPECT_TRUE(mostra(*v, "Cole a chave do fesk.drive (começa com fsk_)"));
    EXPECT_EQ(controle<QLineEdit>(*v, "Chave"), campo) << "the field outlives a rebuild";
}

TEST_F(AjustesTest, TheUpdateNoticeNeedsAnOfferWithAutomaticUpdatesOffAndPrefersTheError) {
    Atualizador::Versao versao;
    versao.versao = "9.1";
    versao.url = "https://exemplo.com/app.zip";
    modelo.atualizacao(versao);
    auto v = vista();
    EXPECT_FALSE(mostra(*v, "Versão 9.1 disponível")) << "automatic updates on by default";

    auto opcoes = modelo.opcoes();
    opcoes.atualizarSozinho = false;
    modelo.opcoes(opcoes);
    EXPECT_TRUE(mostra(*v, "Versão 9.1 disponível"));
    EXPECT_TRUE(
        mostra(*v, QString::fromStdString("Você usa a versão " + Atualizador::atual() + ".")));
    versao.novidades = "Mais rápido";
    modelo.atualizacao(versao);
    EXPECT_TRUE(mostra(*v, "Mais rápido"));
    modelo.erroAtualizacao(std::string("Sem rede"));
    EXPECT_TRUE(mostra(*v, "Sem rede"));
    EXPECT_FALSE(mostra(*v, "Mais rápido"));
    verNoPreto(*v, "vistas-ajustes-aviso");
}

TEST_F(AjustesTest, TabsSelectTheirContent) {
    auto v = vista();
    EXPECT_TRUE(mostra(*v, "Salvar dentro de"));
    clicar(controle(*v, "Cartão"));
    EXPECT_EQ(modelo.abaAjustes(), Modelo::AbaAjustes::cartao);
    EXPECT_TRUE(mostra(*v, "Quando você conecta um cartão de memória:"));
    verNoPreto(*v, "vistas-ajustes-cartao");
    clicar(controle(*v, "Geral"));
    EXPECT_EQ(modelo.abaAjustes(), Modelo::AbaAjustes::geral);
    clicar(controle(*v, "Conta"));
    EXPECT_EQ(modelo.abaAjustes(), Modelo::AbaAjustes::conta);
    clicar(controle(*v, "Envio"));
    EXPECT_EQ(modelo.abaAjustes(), Modelo::AbaAjustes::envio);
    verNoPreto(*v, "vistas-ajustes-envio");
}

TEST_F(AjustesTest, EachOptionSwitchChangesItsFieldAloneAndNeverLeavesItAbsent) {
    using O = Ajustes::Opcoes;
    struct Caso {
        Modelo::AbaAjustes aba;
        const char* titulo;
        bool ligadoAntes;
        std::function<void(O&)> esperado;
    };
    const Caso casos[] = {
        {Modelo::AbaAjustes::envio, "Manter o computador acordado enquanto envia", true,
         [](O& o) { o.manterAcordado = false; }},
        {Modelo::AbaAjustes::envio, "Pausar quando o computador usar a internet do celular", true,
         [](O& o) { o.pausarEmRedeCara = false; }},
        {Modelo::AbaAjustes::envio, "No fim, ler tudo de novo do disco e comparar (mais lento)",
         false, [](O& o) { o.releitura = true; }},
        {Modelo::AbaAjustes::cartao, "Abrir o notch e perguntar se faz o backup", false,
         [](O& o) { o.perguntarCartao = true; }},
        {Modelo::AbaAjustes::cartao, "Sugerir a data das fotos como nome da pasta", false,
         [](O& o) { o.nomeComData = true; }},
        {Modelo::AbaAjustes::cartao, "Ejetar o cartão quando o backup for conferido", false,
         [](O& o) { o.ejetarAoTerminar = true; }},
        {Modelo::AbaAjustes::geral, "Notificação com som ao terminar o envio", false,
         [](O& o) { o.avisarAoTerminar = true; }},
        {Modelo::AbaAjustes::geral, "Mostrar o fesk.notch em todas as telas", false,
         [](O& o) { o.todasAsTelas = true; }},
        {Modelo::AbaAjustes::geral, "Nas telas sem notch, fundir com a barra de menus", false,
         [](O& o) { o.fundirNaBarra = true; }},
        {Modelo::AbaAjustes::geral, "Instalar atualizações sozinho", true,
         [](O& o) { o.atualizarSozinho = false; }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.titulo);
        modelo.opcoes(O{});
        modelo.abaAjustes(caso.aba);
        auto v = vista();
        EXPECT_EQ(ligado(*v, caso.titulo), caso.ligadoAntes);
        clicar(controle<Interruptor>(*v, caso.titulo));
        O esperado;
        caso.esperado(esperado);
        EXPECT_EQ(modelo.opcoes(), esperado);
        EXPECT_EQ(Ajustes::opcoes(), esperado) << "stored";
        EXPECT_EQ(ligado(*v, caso.titulo), !caso.ligadoAntes);
    }

    modelo.opcoes(O{});
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    auto v = vista();
    clicar(controle<Interruptor>(*v, "Instalar atualizações sozinho"));
    clicar(controle<Interruptor>(*v, "Instalar atualizações sozinho"));
    clicar(controle<Interruptor>(*v, "Mostrar o fesk.notch em todas as telas"));
    O esperado;
    esperado.atualizarSozinho = true;
    esperado.todasAsTelas = true;
    EXPECT_EQ(modelo.opcoes(), esperado) << "on again is true, never absent; both changes kept";
}

TEST_F(AjustesTest, SwatchesMarkTheChosenColourAndWriteTheirName) {
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    const auto anel = [&](QWidget& v, const QString& nome) {
        QWidget* amostra = controle(v, nome);
        EXPECT_NE(amostra, nullptr);
        if (!amostra) return false;
        QImage imagem = renderizar(*amostra, "vistas-ajustes-amostra");
        // The outer ring's place, left of the disc.
        return FeskTestes::cor(imagem, {1.6, 11}).alpha() > 100;
    };
    auto v = vista();
    EXPECT_TRUE(anel(*v, "Cor Azul")) << "azul when none is stored";
    EXPECT_FALSE(anel(*v, "Cor Verde"));
    verNoPreto(*v, "vistas-ajustes-geral");

    clicar(controle(*v, "Cor Verde"));
    EXPECT_EQ(modelo.opcoes().cor, "verde");
    EXPECT_TRUE(anel(*v, "Cor Verde"));
    EXPECT_FALSE(anel(*v, "Cor Azul"));

    auto opcoes = modelo.opcoes();
    opcoes.cor = "dourado";
    modelo.opcoes(opcoes);
    for (const auto caso : CorDestaque::todas)
        EXPECT_FALSE(anel(*v, QString::fromStdString("Cor " + CorDestaque(caso).nome())));
}

TEST_F(AjustesTest, TheRestoreFolderShowsItsLastComponent) {
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    const std::pair<std::optional<std::string>, QString> casos[] = {
        {std::nullopt, "Downloads"},
        {"/dados/Restaurados", "Restaurados"},
        {"/dados/Restaurados/", "Restaurados"},
        {"/", "/"},
    };
    auto v = vista();
    for (const auto& [pasta, mostrado] : casos) {
        SCOPED_TRACE(mostrado.toStdString());
        auto opcoes = modelo.opcoes();
        opcoes.pastaRestauro = pasta;
        modelo.opcoes(opcoes);
        EXPECT_TRUE(mostra(*v, mostrado));
    }
}

TEST_F(AjustesTest, LaunchAtLoginWritesTheEntryAndSnapsBackWhenItCannot) {
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    const QString titulo = "Abrir o fesk.notch ao ligar o computador";
    {
        auto v = vista();
        EXPECT_FALSE(ligado(*v, titulo));
        clicar(controle<Interruptor>(*v, titulo));
        EXPECT_TRUE(InicioAutomatico::ativo());
        EXPECT_TRUE(ligado(*v, titulo));
        clicar(controle<Interruptor>(*v, titulo));
        EXPECT_FALSE(InicioAutomatico::ativo());
    }
    // A plain file where the folder should be: no entry can be written, even by root.
    const auto pasta = InicioAutomatico::entrada().parent_path();
    std::filesystem::remove_all(pasta);
    std::ofstream(pasta) << "x";
    auto v = vista();
    clicar(controle<Interruptor>(*v, titulo));
    EXPECT_FALSE(InicioAutomatico::ativo());
    EXPECT_FALSE(ligado(*v, titulo));
}

TEST_F(AjustesTest, ResetAsksForASecondClickWithinThreeSeconds) {
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    auto opcoes = modelo.opcoes();
    opcoes.cor = "rosa";
    opcoes.releitura = true;
    modelo.opcoes(opcoes);
    auto v = vista();
    clicar(controle(*v, "Restaurar padrões"));
    EXPECT_TRUE(mostra(*v, "Confirmar"));
    verNoPreto(*v, "vistas-ajustes-confirmar");
    falso.agenda.avancar(2.9);
    EXPECT_TRUE(mostra(*v, "Confirmar"));
    falso.agenda.avancar(0.1);
    EXPECT_TRUE(mostra(*v, "Restaurar padrões"));
    EXPECT_EQ(modelo.opcoes(), opcoes) << "nothing reset";

    clicar(controle(*v, "Restaurar padrões"));
    falso.agenda.avancar(1.0);
    clicar(controle(*v, "Confirmar"));
    EXPECT_EQ(modelo.opcoes(), Ajustes::Opcoes{});
    EXPECT_TRUE(InicioAutomatico::ativo());
    EXPECT_TRUE(ligado(*v, "Abrir o fesk.notch ao ligar o computador"));

    // Armed again: the first arming's block ends it, 3.0 s after that first arming.
    clicar(controle(*v, "Restaurar padrões"));
    falso.agenda.avancar(1.9);
    EXPECT_TRUE(mostra(*v, "Confirmar"));
    falso.agenda.avancar(0.1);
    EXPECT_TRUE(mostra(*v, "Restaurar padrões"));

    // Closed while armed: its disarms go with it.
    clicar(controle(*v, "Restaurar padrões"));
    EXPECT_EQ(falso.agenda.pendentes(), (std::vector<double>{1.0, 3.0})) << "each arming its own";
    v.reset();
    EXPECT_TRUE(falso.agenda.pendentes().empty());
}

TEST_F(AjustesTest, TheVersionLineShowsOneControlAndTheFirstStatusThatApplies) {
    modelo.abaAjustes(Modelo::AbaAjustes::geral);
    Atualizador::Versao oferta;
    oferta.versao = "9.1";
    oferta.url = "https://exemplo.com/app.zip";
    struct Caso {
        const char* nome;
        std::function<void(Modelo&)> preparar;
        QString estado;
        QString controle;
    };
    const Caso casos[] = {
        {"nothing", [](Modelo&) {}, "", "Procurar versão nova"},
        {"searching", [](Modelo& m) { m.procurandoAtualizacao(true); }, "",
         "Procurando versão nova"},
        {"newest", [](Modelo& m) { m.semAtualizacao(true); }, "é a mais nova",
         "Procurar versão nova"},
        {"offered, automatic off",
         [&](Modelo& m) {
             auto o = m.opcoes();
             o.atualizarSozinho = false;
             m.opcoes(o);
             m.atualizacao(oferta);
         },
         "a 9.1 está disponível", "Atualizar"},
        {"offered, automatic on", [&](Modelo& m) { m.atualizacao(oferta); }, "", "Atualizar"},
        {"staged",
         [](Modelo& m) {
             m.versaoPronta(std::string("9.2"));
             m.atualizando(true);
         },
         "a 9.2 entra na próxima abertura", "Atualizando…"},
        {"error first",
         [](Modelo& m) {
             m.versaoPronta(std::string("9.2"));
             m.semAtualizacao(true);
             m.erroAtualizacao(std::string("Sem permissão"));
         },
         "Sem permissão", "Atualizar"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Modelo m(geometria, falso.ambiente());
        m.temChave(true);
        m.opcoes(Ajustes::Opcoes{});
        m.abaAjustes(Modelo::AbaAjustes::geral);
        caso.preparar(m);
        AjustesVista v(m);
        v.resize(420, 420);
        v.show();
        QApplication::processEvents();
        EXPECT_EQ(v.estadoDaVersao(), caso.estado);
        EXPECT_NE(controle(v, caso.controle), nullptr);
        const auto escritos = textos(v);
        const auto versao = std::find(escritos.begin(), escritos.end(), "Versão");
        ASSERT_NE(versao, escritos.end());
        ASSERT_LT(versao + 1, escritos.end());
        EXPECT_EQ(*(versao + 1), QString::fromStdString(Atualizador::atual()));
    }
}

}  // namespace
