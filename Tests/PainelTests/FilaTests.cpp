// The queue screen and its rows.
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QUuid>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>

#include "ComPainel.h"
#include "FeskCore/Formato.h"
#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/BotaoRedondo.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Feito.h"
#include "FeskNotch/Painel/Fila.h"
#include "FeskNotch/Painel/LinhaDaFila.h"
#include "ProcessarEventos.h"
#include "ServicoLocal.h"

using namespace FeskNotch;
using FeskTestes::clicar;
using FeskTestes::controle;
using FeskTestes::renderizar;
using FeskTestes::textos;
using Estado = ItemFila::Estado;

namespace {

ItemFila item(const std::string& nome, Estado estado, std::int64_t feito = 0,
              std::int64_t total = 0) {
    ItemFila i;
    i.nome = nome;
    i.pasta = "/dados/" + nome;
    i.estado = std::move(estado);
    i.feito = feito;
    i.total = total;
    return i;
}

bool contem(const std::vector<QString>& textos, const QString& texto) {
    return std::find(textos.begin(), textos.end(), texto) != textos.end();
}

QString semControles(QString texto) {
    texto.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return texto;
}

// What is drawn on the line of our own words `nosso`, in their font, left and right of them,
// without the invisible controls; nothing unless they are drawn whole, left to right, in runs
// side by side.
std::optional<std::pair<QString, QString>> emVolta(const QString& nosso, QWidget& vista) {
    auto runs = FeskTestes::GravadorDePintura::gravar(vista);
    for (auto& run : runs)
        run.texto = semControles(run.texto);
    // The line: the baseline and font of a run holding some of our words.
    const auto nossa = std::find_if(runs.begin(), runs.end(), [&](const auto& run) {
        return !run.texto.trimmed().isEmpty() && nosso.contains(run.texto.trimmed());
    });
    if (nossa == runs.end()) return std::nullopt;
    std::vector<FeskTestes::GravadorDePintura::Texto> linha;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(linha), [&](const auto& run) {
        return run.origem.y() == nossa->origem.y() && run.fonte == nossa->fonte &&
               !run.texto.isEmpty();
    });
    std::stable_sort(linha.begin(), linha.end(),
                     [](const auto& a, const auto& b) { return a.origem.x() < b.origem.x(); });
    for (std::size_t i = 0; i < linha.size(); ++i) {
        QString juntos;
        std::size_t j = i;
        while (j < linha.size() && !linha[j].daDireitaParaAEsquerda &&
               nosso.startsWith(juntos + linha[j].texto))
            juntos += linha[j++].texto;
        if (juntos != nosso) continue;
        std::pair<QString, QString> lados;
        for (std::size_t k = 0; k < i; ++k)
            lados.first += linha[k].texto;
        for (std::size_t k = j; k < linha.size(); ++k)
            lados.second += linha[k].texto;
        return lados;
    }
    return std::nullopt;
}

class FilaTest : public FeskTestes::ComPainel {
protected:
    // A queue screen of the panel's size for the queue now.
    std::unique_ptr<Fila> fila() {
        auto vista = std::make_unique<Fila>(modelo);
        vista->setPalette(Color::paletaEscura());
        vista->resize(
            420, static_cast<int>(modelo.tamanho(geometria, Tela::fila).height()) - 32 - 16 - 42);
        return vista;
    }
};

TEST_F(FilaTest, TheTitleCountsTheActiveItems) {
    struct Caso {
        const char* nome;
        std::vector<ItemFila> itens;
        const char* titulo;
    };
    const std::vector<Caso> casos = {
        {"one active among finished ones",
         {item("A", Estado::concluido), item("B", Estado::enviando), item("C", Estado::cancelado),
          item("D", Estado::falha("sem espaço"))},
         "1 pasta na fila"},
        {"only failed",
         {item("A", Estado::falha("x")), item("B", Estado::falha("y"))},
         "0 pastas na fila"},
        {"two", {item("A", Estado::esperando), item("B", Estado::pausado)}, "2 pastas na fila"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.itens(caso.itens);
        auto vista = fila();
        EXPECT_EQ(textos(*vista).at(1), caso.titulo) << "after the bytes on the right";
    }
}

TEST_F(FilaTest, TheSpeedRowAndTheNotices) {
    const QString dormindo = "O computador está dormindo: o envio continua quando ele acordar.";
    const QString semInternet = "Sem internet: o envio continua quando a conexão voltar.";
    const QString celular =
        "Pausado no roteador do celular: continua quando o computador sair dele.";
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        std::vector<QString> depoisDaBarra;
    };
    const std::vector<Caso> casos = {
        {"speed and time left",
         [&] {
             modelo.itens({item("A", Estado::enviando, 10, 100)});
             modelo.velocidade(2'500'000);
             modelo.faltam(90);
         },
         {QString::fromStdString(FeskCore::Formato::velocidade(2'500'000)),
          "faltam " + QString::fromStdString(FeskCore::Formato::duracao(90))}},
        {"all paused, the last speed still sampled: nothing moves",
         [&] {
             modelo.itens({item("A", Estado::pausado, 10, 100), item("B", Estado::falha("x"))});
             modelo.velocidade(2'500'000);
             modelo.faltam(90);
         },
         {"pausado"}},
        {"one paused, one waiting: still measuring",
         [&] {
             modelo.itens({item("A", Estado::pausado, 10, 100), item("B", Estado::esperando)});
         },
         {"medindo…"}},
        {"nothing active", [&] { modelo.itens({item("A", Estado::falha("x"))}); }, {"pausado"}},
        {"offline",
         [&] {
             modelo.itens({item("A", Estado::esperando)});
             modelo.semRede(true);
         },
         {"medindo…", semInternet}},
        {"asleep on a phone's network",
         [&] {
             modelo.itens({item("A", Estado::esperando)});
             modelo.dormindo(true);
             modelo.redeCara(true);
             auto opcoes = modelo.opcoes();
             opcoes.pausarEmRedeCara = true;
             modelo.opcoes(opcoes);
         },
         {"medindo…", dormindo, celular}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.velocidade(0);
        modelo.faltam(std::nullopt);
        modelo.semRede(false);
        modelo.dormindo(false);
        modelo.redeCara(false);
        caso.preparar();
        auto vista = fila();
        const auto escritos = textos(*vista);
        // Bytes and title, then the speed row (an empty right side draws nothing) and the
        // notices, which wrap: their lines are joined again at the spaces they broke on. The
        // rows' texts come after.
        const auto juntar = [](auto de, auto ate) { return QStringList(de, ate).join(' '); };
        const QString depois = juntar(escritos.begin() + 2, escritos.end()) + ' ';
        EXPECT_TRUE(
            depois.startsWith(juntar(caso.depoisDaBarra.begin(), caso.depoisDaBarra.end()) + ' '))
            << depois.toStdString();
        renderizar(*vista, std::string("vistas-fila-") + caso.nome);
    }
}

TEST_F(FilaTest, EachStateHasItsLineItsButtonsAndItsBar) {
    auto comMotivo = item("Fotos", Estado::pausado, 0, 0);
    comMotivo.motivo = "Disco desconectado: conecte de novo para continuar.";
    struct Caso {
        ItemFila item;
        QString situacao;
        std::vector<QString> botoes;
        bool barra;
    };
    const QString de = QString::fromStdString(FeskCore::Formato::parteDe(500, 2000));
    const std::vector<Caso> casos = {
        {item("Fotos", Estado::esperando, 0, 0), "na fila", {"Pausar", "Cancelar"}, true},
        {item("Fotos", Estado::esperando, 0, 2000),
         "na fila, " + QString::fromStdString(FeskCore::Formato::tamanho(2000)),
         {"Pausar", "Cancelar"},
         true},
        {item("Fotos", Estado::preparando), "lendo a pasta", {"Pausar", "Cancelar"}, true},
        {item("Fotos", Estado::enviando, 500, 2000), de, {"Pausar", "Cancelar"}, true},
        {item("Fotos", Estado::pausado, 500, 2000),
         "pausada, " + de,
         {"Continuar", "Cancelar"},
         true},
        {comMotivo, "pausada", {"Continuar", "Cancelar"}, true},
        {item("Fotos", Estado::concluido, 2000, 2000),
         QString::fromStdString(FeskCore::Formato::tamanho(2000)),
         {},
         false},
        {item("Fotos", Estado::cancelado), "cancelada", {"Tirar da lista"}, false},
        {item("Fotos", Estado::falha("O fesk.drive recusou a chave")),
         "O fesk.drive recusou a chave",
         {"Tentar de novo", "Cancelar"},
         false},
    };
    int n = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.situacao.toStdString());
        modelo.itens({caso.item});
        LinhaDaFila linha(caso.item, modelo);
        linha.setPalette(Color::paletaEscura());
        linha.resize(420, static_cast<int>(linha.altura(420)));
        EXPECT_EQ(FeskTestes::nomesDosControles<BotaoRedondo>(linha), caso.botoes);
        EXPECT_EQ(linha.barra().isVisibleTo(&linha), caso.barra);
        std::vector<QString> esperados = {caso.situacao, "Fotos"};
        if (caso.item.motivo) esperados.push_back(QString::fromStdString(*caso.item.motivo));
        EXPECT_EQ(textos(linha), esperados);
        const auto situacao = FeskTestes::texto(linha, caso.situacao);
        EXPECT_EQ(situacao.fonte.pixelSize(), 12);
        EXPECT_EQ(situacao.cor,
                  caso.item.estado == Estado::concluido ? Color::destaque() : Color::apagado);
        if (caso.barra) {
            EXPECT_NEAR(linha.altura(420), caso.item.motivo ? 70 : 50, 2)
                << "the model's estimate: 50 per row, 20 more with a reason";
        }
        renderizar(linha, "vistas-linha-" + std::to_string(n++));
    }
}

TEST_F(FilaTest, TheRowButtonsActOnTheirItem) {
    auto falhou = item("Fotos", Estado::falha("x"));
    falhou.motivo = "Não terminou";
    struct Caso {
        const char* nome;
        ItemFila item;
        QString botao;
        std::optional<Estado> depois;
    };
    const std::vector<Caso> casos = {
        {"pause", item("Fotos", Estado::esperando), "Pausar", Estado::pausado},
        {"continue", item("Fotos", Estado::pausado), "Continuar", Estado::esperando},
        {"retry", falhou, "Tentar de novo", Estado::esperando},
        {"cancel without a backup", item("Fotos", Estado::esperando), "Cancelar",
         Estado::cancelado},
        {"take off the list", item("Fotos", Estado::cancelado), "Tirar da lista", std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A failed item keeps the queue from ending when the other one is cancelled.
        modelo.itens({item("Outra", Estado::falha("x")), caso.item});
        auto vista = fila();
        LinhaDaFila* linha = vista->linha(caso.item.id);
        ASSERT_NE(linha, nullptr);
        clicar(controle<BotaoRedondo>(*linha, caso.botao));
        const auto n = modelo.indice(caso.item.id);
        ASSERT_EQ(n.has_value(), caso.depois.has_value());
        if (!n) {
            FeskTestes::processarAte([&] { return !vista->linha(caso.item.id); }, 1000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(vista->findChildren<LinhaDaFila*>().size() == 1u) << "the row is gone";
            continue;
        }
        EXPECT_EQ(modelo.itens()[*n].estado, *caso.depois);
        EXPECT_FALSE(modelo.itens()[*n].estado == Estado::esperando && modelo.itens()[*n].motivo)
            << "continuing clears the reason";
        EXPECT_EQ(vista->linha(caso.item.id), linha) << "updated in place";
        EXPECT_EQ(linha->item().estado, *caso.depois);
    }
}

TEST_F(FilaTest, TheFilesInFlight) {
    struct Caso {
        std::int64_t feito;
        std::int64_t tamanho;
        bool conferido;
        const char* progresso;
    };
    const std::vector<Caso> casos = {{999, 1000, false, "99%"},
                                     {1000, 1000, false, "conferindo"},
                                     {1000, 1000, true, "conferido"},
                                     {0, 0, false, "conferindo"},
                                     {0, 1000, false, "0%"}};
    auto enviando = item("Fotos", Estado::enviando, 2999, 4000);
    for (const Caso& caso : casos) {
        const FeskCore::Andamento::Arquivo arquivo{"id", "IMG.jpg", caso.tamanho, caso.feito,
                                                   caso.conferido};
        EXPECT_EQ(LinhaDaFila::progresso(arquivo), caso.progresso);
        if (enviando.arquivos.size() < 3) enviando.arquivos.push_back(arquivo);
    }
    modelo.itens({enviando});
    LinhaDaFila linha(enviando, modelo);
    linha.setPalette(Color::paletaEscura());
    linha.resize(420, static_cast<int>(linha.altura(420)));
    const auto escritos = textos(linha);
    const QString tamanho = QString::fromStdString(FeskCore::Formato::tamanho(1000));
    EXPECT_EQ(std::vector<QString>(escritos.begin() + 2, escritos.end()),
              (std::vector<QString>{"99%", tamanho, "IMG.jpg", "conferindo", tamanho, "IMG.jpg",
                                    "conferido", tamanho, "IMG.jpg"}));
    EXPECT_EQ(FeskTestes::texto(linha, "conferido").cor, Color::destaque());
    EXPECT_EQ(FeskTestes::texto(linha, "IMG.jpg").cor, Color::branco(0.75));
    renderizar(linha, "vistas-linha-arquivos");
}

TEST_F(FilaTest, TheCancelQuestionOfAnItemWithABackup) {
    auto comBackup = item("Fotos", Estado::enviando, 500, 2000);
    comBackup.backup = "pasta-1";
    struct Caso {
        QString resposta;
        Estado depois;
    };
    for (const Caso& caso : {Caso{"Manter", Estado::cancelado}, Caso{"Voltar", Estado::pausado}}) {
        SCOPED_TRACE(caso.resposta.toStdString());
        modelo.itens({comBackup});
        auto vista = fila();
        LinhaDaFila& linha = *vista->linha(comBackup.id);
        EXPECT_EQ(controle(linha, "Manter"), nullptr);
        clicar(controle<BotaoRedondo>(linha, "Cancelar"));
        ASSERT_EQ(modelo.cancelando(), comBackup.id);
        EXPECT_TRUE(linha.perguntando());
        vista->show();
        vista->resize(460, vista->height());
        EXPECT_TRUE(contem(textos(linha), "O que já subiu:")) << "whole with room for it";
        EXPECT_NEAR(linha.height(), 50 + 40, 8) << "about the model's 40 more for the question";
        renderizar(*vista, "vistas-fila-pergunta");
        clicar(controle(linha, caso.resposta));
        EXPECT_EQ(modelo.cancelando(), std::nullopt);
        EXPECT_EQ(modelo.itens()[0].estado, caso.depois);
        EXPECT_FALSE(linha.perguntando());
        EXPECT_EQ(controle(linha, "Manter"), nullptr);
    }
}

TEST_F(FilaTest, TheCancelQuestionIsReadWholeAtThePanelsWidthBesideOrAboveItsAnswers) {
    auto comBackup = item("Fotos", Estado::enviando, 500, 2000);
    comBackup.backup = "pasta-1";
    modelo.itens({comBackup});
    modelo.pedirCancelar(comBackup.id);
    ASSERT_EQ(modelo.cancelando(), comBackup.id);
    auto vista = fila();
    // The panel's own width, then room to spare.
    for (const int largura : {vista->width(), 600}) {
        SCOPED_TRACE(largura);
        vista->resize(largura, vista->height());
        LinhaDaFila& linha = *vista->linha(comBackup.id);
        const auto pergunta = FeskTestes::texto(linha, "O que já subiu:");
        const QFontMetricsF medida(pergunta.fonte);
        const QRectF caixa(pergunta.origem.x(), pergunta.origem.y() - medida.ascent(),
                           medida.horizontalAdvance(pergunta.texto), medida.height());
        EXPECT_LE(caixa.right(), linha.width() - 8);
        for (const QString resposta : {"Manter", "Excluir do fesk.drive", "Voltar"}) {
            SCOPED_TRACE(resposta.toStdString());
            QWidget* botao = controle(linha, resposta);
            ASSERT_NE(botao, nullptr);
            EXPECT_FALSE(caixa.intersects(QRectF(botao->geometry())));
            EXPECT_LE(botao->geometry().right(), linha.width() - 8);
            EXPECT_EQ(FeskTestes::texto(*botao, resposta).texto, resposta);
        }
        EXPECT_LE(linha.geometry().bottom(), vista->janela().height())
            << "the list the panel's size leaves holds the whole row";
        renderizar(*vista, "vistas-fila-pergunta-" + std::to_string(largura));
    }
}

TEST_F(FilaTest, ANameCannotTurnTheWordsAroundItInTheDoneTitleAndTheRow) {
    const std::vector<std::pair<const char*, QString>> nomes = {
        {"an override", "\u202EViagem"},
        {"an isolate left open around an override", "\u2066\u202EViagem"},
        {"a stray pop before an override", "Viagem\u2069\u202E"},
        {"right-to-left letters", "\u05E9\u05DC\u05D5\u05DD"},
    };
    for (const auto& [caso, nome] : nomes) {
        SCOPED_TRACE(caso);
        const auto visivel = std::pair(semControles(nome), QString());
        auto pronto = item(nome.toStdString(), Estado::concluido, 10, 10);
        modelo.itens({pronto});
        modelo.proximo();
        EXPECT_EQ(modelo.feitoBackup(), nome.toStdString()) << "the name itself is unchanged";
        Feito feito(modelo);
        feito.resize(360, 174);
        EXPECT_EQ(emVolta(" salvo e conferido", feito), visivel);

        auto dentro = item(nome.toStdString(), Estado::esperando);
        dentro.dentroDe = Ajustes::PastaPadrao{"f", nome.toStdString()};
        modelo.itens({dentro});
        LinhaDaFila linha(dentro, modelo);
        linha.resize(420, static_cast<int>(linha.altura(420)));
        EXPECT_EQ(emVolta(" \u203A ", linha), std::pair(visivel.first, visivel.first));
    }
}

TEST_F(FilaTest, RowsScrollAndTheNewActiveRowComesToTheTop) {
    std::vector<ItemFila> itens;
    for (int i = 0; i < 12; ++i)
        itens.push_back(item("Pasta " + std::to_string(i), Estado::esperando, 0, 1000));
    modelo.itens(itens);
    auto vista = fila();
    ASSERT_NE(&vista->janela(), nullptr);
    EXPECT_LT(vista->janela().height(), 12 * 50) << "more rows than fit";
    EXPECT_EQ(vista->rolagem(), 0);

    modelo.alterarItem(itens[4].id, [](ItemFila& i) { i.estado = Estado::enviando; });
    EXPECT_EQ(vista->linha(itens[4].id)->mapTo(&vista->janela(), QPoint()).y(), 0);
    const double rolagem = vista->rolagem();
    modelo.alterarItem(itens[4].id, [](ItemFila& i) { i.feito = 500; });
    EXPECT_EQ(vista->rolagem(), rolagem) << "the same active item scrolls nothing";

    QWheelEvent roda(QPointF(100, 10), QPointF(100, 10), {}, QPoint(0, 120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&vista->janela(), &roda);
    EXPECT_LT(vista->rolagem(), rolagem) << "the wheel scrolls up";
    renderizar(*vista, "vistas-fila-rolada");
}

TEST_F(FilaTest, AScreenshotModelDrawsEveryRowUnscrolled) {
    modelo.retrato(true);
    std::vector<ItemFila> itens;
    for (int i = 0; i < 8; ++i)
        itens.push_back(item("Pasta " + std::to_string(i), Estado::esperando, 0, 1000));
    itens[5].estado = Estado::enviando;
    modelo.itens(itens);
    auto vista = fila();
    EXPECT_EQ(vista->rolagem(), 0);
    for (const auto& i : itens) {
        LinhaDaFila* linha = vista->linha(i.id);
        ASSERT_NE(linha, nullptr);
        EXPECT_EQ(linha->parentWidget(), &vista->janela()) << "no scrolling viewport";
        EXPECT_EQ(vista->janela().parentWidget(), vista.get());
    }
    EXPECT_EQ(vista->linha(itens[0].id)->mapTo(vista.get(), QPoint()).y(), vista->janela().y());
    EXPECT_EQ(vista->janela().height(), vista->linha(itens[7].id)->geometry().bottom() + 1);
}

TEST_F(FilaTest, TheClockUpdatesRowsInPlace) {
    auto enviando = item("Fotos", Estado::enviando, 0, 1000);
    modelo.itens({enviando, item("Depois", Estado::esperando)});
    auto vista = fila();
    LinhaDaFila* linha = vista->linha(enviando.id);
    for (int feito = 100; feito <= 500; feito += 100) {
        modelo.alterarItem(enviando.id, [feito](ItemFila& i) { i.feito = feito; });
        EXPECT_EQ(vista->linha(enviando.id), linha);
        EXPECT_DOUBLE_EQ(linha->barra().fracao(), feito / 1000.0);
    }
    EXPECT_EQ(vista->findChildren<LinhaDaFila*>().size(), 2u);
}

class ExcluirDoDrive : public FilaTest {
protected:
    ExcluirDoDrive() {
        backup = servico->criarPasta("Fotos");
        for (const auto* caminho : {"a.jpg", "b.jpg"})
            servico->guardar(backup, caminho, "conteúdo");
    }

    FeskNotch::Ambiente comServico() {
        auto ambiente = falso.ambiente();
        ambiente.cliente = [this] { return std::optional(servico.api()); };
        return ambiente;
    }

    FeskTestes::ServicoLocal servico;
    std::string backup;
    Modelo comDrive{geometria, comServico()};
};

TEST_F(ExcluirDoDrive, TheRowsAnswerDeletesWhatWasSent) {
    // From the saved queue: an item whose folder was made for it, its source, and its journal.
    const auto origem = casa.casa() / "Fotos";
    std::filesystem::create_directories(origem);
    for (const auto* nome : {"a.jpg", "b.jpg"})
        std::ofstream(origem / nome) << nome;
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Ajustes::padrao().definirDados("fila", R"([{"nome":"Fotos","pasta":")" + origem.string() +
                                               R"(","soltos":[],"cartao":false,"pausado":true,)"
                                               R"("backup":")" +
                                               backup + R"(","id":")" + id +
                                               R"(","backupNovo":true}])");
    std::ofstream(Modelo::arquivoDoDiario())
        << R"({"item":")" << id
        << R"(","anteriores":[],"enviados":["a.jpg","b.jpg"],"enviando":false})" << '\n';
    comDrive.temChave(true);
    comDrive.retomarFilaGuardada();
    ASSERT_EQ(comDrive.itens().size(), 1u);
    const auto restaurado = comDrive.itens()[0];
    Fila vista(comDrive);
    vista.resize(420, 200);
    LinhaDaFila& linha = *vista.linha(restaurado.id);
    clicar(controle<BotaoRedondo>(linha, "Cancelar"));
    clicar(controle(linha, "Excluir do fesk.drive"));
    EXPECT_EQ(comDrive.itens()[0].estado, Estado::pausado) << "until the service answers";
    FeskTestes::processarAte([&] { return comDrive.aviso() == "Excluído"; });
    EXPECT_TRUE(comDrive.itens().empty()) << "cancelled, and the queue ended";
    EXPECT_EQ(servico->pedidos("step:discard").at(0).corpo,
              R"({"all":true,"folderId":")" + backup + R"(","paths":[],"step":"discard"})");
    EXPECT_FALSE(servico->arquivo(backup, "a.jpg"));
    EXPECT_FALSE(servico->arquivo(backup, "b.jpg"));
}

TEST_F(ExcluirDoDrive, WithoutARecordOfWhatWasSentTheRowSaysNothingWasDeletedAndWhy) {
    // Restored from a saved queue that did not record what it sent.
    Ajustes::padrao().definirDados("fila", R"([{"nome":"Fotos","soltos":[],"cartao":false,)"
                                           R"("pausado":true,"backup":")" +
                                               backup + R"("}])");
    comDrive.temChave(true);
    comDrive.retomarFilaGuardada();
    ASSERT_EQ(comDrive.itens().size(), 1u);
    const auto restaurado = comDrive.itens()[0];
    auto vista = std::make_unique<Fila>(comDrive);
    vista->setPalette(Color::paletaEscura());
    vista->resize(420, 200);
    LinhaDaFila& linha = *vista->linha(restaurado.id);
    clicar(controle<BotaoRedondo>(linha, "Cancelar"));
    clicar(controle(linha, "Excluir do fesk.drive"));
    FeskTestes::processarAte([&] { return comDrive.aviso() == "Não deu para excluir"; });
    EXPECT_EQ(comDrive.itens()[0].estado, Estado::pausado);
    // The reason, whole in its lines, after the state and the name.
    const auto escritos = textos(linha);
    ASSERT_GT(escritos.size(), 2u);
    EXPECT_EQ(QStringList(escritos.begin() + 2, escritos.end()).join(' '),
              QString::fromUtf8(Modelo::motivoSemRegistro));
    EXPECT_EQ(FeskTestes::nomesDosControles<BotaoRedondo>(linha),
              (std::vector<QString>{"Continuar", "Cancelar"}));
    EXPECT_TRUE(servico->pedidos("step:discard").empty());
    EXPECT_TRUE(servico->arquivo(backup, "a.jpg"));
    renderizar(*vista, "vistas-fila-sem-registro");
}

}  // namespace
