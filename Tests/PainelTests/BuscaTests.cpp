/*
 * Checks the search screen in both directions: the model's state must show up in the view's rows,
 * texts and hints, and typing, clicks and Enter must change the model. The fixture provides the
 * model and fake services, so delays run on a clock that the test moves by hand, and a started
 * restore is seen as a folder handed to the fake revealer. Most views are built after the model is
 * prepared, and some tests then change the model under a live view. The one-line texts of backup
 * and restore rows are tested separately at the end, the dates under a fixed time zone.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "ComPainel.h"
#include "FeskCore/Formato.h"
#include "FeskNotch/Painel/ArrastarParaFora.h"
#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/Busca.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Girador.h"
#include "FeskNotch/Painel/LinhaDoBackup.h"
#include "FeskNotch/Painel/LinhaDoRestauro.h"
#include "FeskNotch/Painel/PastaComSeta.h"
#include "FeskNotch/Painel/Raiz.h"
#include "FeskNotch/Servicos/Ajustes.h"
#include "GravadorDePintura.h"

using namespace FeskNotch;
using FeskCore::DriveAPI;
using FeskTestes::GravadorDePintura;
using FeskTestes::renderizar;
using FeskTestes::textos;

namespace {

// 5 March 2024, 12:00 UTC.
constexpr double marco = 1709640000000.0;

// Id, name and size all follow from `i`, so a row can be matched to its backup by any of them, and
// no two rows share a size text.
DriveAPI::Backup backup(int i) {
    DriveAPI::Backup b;
    b.id = "b" + std::to_string(i);
    b.name = "Backup " + std::to_string(i);
    b.size = 1000 * (i + 1);
    b.files = i + 2;
    b.at = marco;
    return b;
}

Modelo::Backups backups(int quantos) {
    Modelo::Backups lista;
    for (int i = 0; i < quantos; ++i)
        lista.push_back(backup(i));
    return lista;
}

// By default a running restore. A failed one needs `terminou` and a `falha` text together, as the
// row tests pass them.
Restauracao restauracao(std::int64_t feito, std::int64_t total, bool terminou = false,
                        std::optional<std::string> falha = std::nullopt) {
    Restauracao r;
    r.nome = "Praia";
    r.feito = feito;
    r.total = total;
    r.terminou = terminou;
    r.falha = std::move(falha);
    return r;
}

// Matches a whole text, not a part of it: "Restaurar" is not found inside the hint "Arraste para
// uma pasta para restaurar".
bool tem(const std::vector<QString>& lista, const QString& texto) {
    return std::find(lista.begin(), lista.end(), texto) != lista.end();
}

// What a press at (40, 20) of row `i` reaches, as the window hands it on: the topmost widget
// there, and the point in it.
struct Alvo {
    QWidget* vista;
    QPoint ponto;
};
Alvo sob(Busca& busca, std::size_t i) {
    // The point is carried into the search view's coordinates because `childAt` looks from there
    // and returns the innermost child. That may be a view lying over the row instead of the row
    // itself.
    const QPoint naBusca = busca.linhas()[i]->mapTo(&busca, QPoint(40, 20));
    QWidget* vista = busca.childAt(naBusca);
    // `childAt` gives null where no child lies, so the point is only mapped when there is a widget
    // to map it to.
    return {vista, vista ? vista->mapFrom(&busca, naBusca) : QPoint()};
}

class BuscaTest : public FeskTestes::ComPainel {
protected:
    // Each call builds a new view over the fixture's model, and the caller owns it, so a test can
    // destroy it early to see what is left behind.
    std::unique_ptr<Busca> vista(QSize tamanho = {560, 420}) {
        auto busca = std::make_unique<Busca>(modelo);
        busca->setPalette(Color::paletaEscura());
        // Black behind, as in the panel, so the saved pictures can be looked at.
        busca->setAutoFillBackground(true);
        busca->resize(tamanho);
        return busca;
    }
};

// Each row sets the full search state and then gives the visible result. The rows pin down which
// state wins: an error is shown even while searching, a running search hides the "nothing found"
// text, and picking a folder removes the selection mark and the restores.
TEST_F(BuscaTest, WhatTheScreenShows) {
    struct Caso {
        const char* nome;
        std::string busca;
        bool buscando;
        std::optional<std::string> erro;
        int resultados;
        std::optional<int> selecionado;
        bool escolhendoPadrao;
        bool escolhendoParaSoltos;
        int restauros;
        // Expected.
        QString vazio;
        // At most six rows are shown, so ten results still give 6.
        int linhas;
        // Empty when no row is marked: the selected backup may lie beyond the rows shown, like
        // number 8 of ten, or the screen may be in picking mode, where the selection is not
        // marked.
        std::optional<int> marcada;
        QString dica;
    };
    const QString arraste = "Arraste para uma pasta para restaurar";
    const std::vector<Caso> casos = {
        {"vazia", "", false, {}, 0, {}, false, false, 0, "Nenhum backup ainda", 0, {}, arraste},
        {"sem-nome",
         "praia",
         false,
         {},
         0,
         {},
         false,
         false,
         0,
         "Nenhum backup com esse nome",
         0,
         {},
         arraste},
        {"buscando", "praia", true, {}, 0, {}, false, false, 0, "", 0, {}, arraste},
        {"erro",
         "",
         true,
         "Sem conexão com o servidor",
         0,
         {},
         false,
         false,
         0,
         "Sem conexão com o servidor",
         0,
         {},
         arraste},
        {"dez", "", false, {}, 10, 2, false, false, 2, "", 6, 2, arraste},
        {"marcada-fora", "b", false, {}, 10, 8, false, false, 0, "", 6, {}, arraste},
        {"escolhendo",
         "",
         false,
         {},
         3,
         0,
         true,
         false,
         2,
         "",
         3,
         {},
         "Clique no backup que vai ser a pasta padrão"},
        {"soltos",
         "",
         false,
         {},
         3,
         {},
         true,
         true,
         0,
         "",
         3,
         {},
         "Clique na pasta onde os arquivos vão entrar"},
    };
    const QString vazios[] = {"Nenhum backup ainda", "Nenhum backup com esse nome"};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        modelo.busca(caso.busca);
        modelo.buscando(caso.buscando);
        modelo.erroBusca(caso.erro);
        modelo.resultados(backups(caso.resultados));
        // The table gives a position and the model wants an id, so 2 becomes "b2", matching what
        // `backup(2)` carries.
        modelo.selecionado(caso.selecionado ? std::optional("b" + std::to_string(*caso.selecionado))
                                            : std::nullopt);
        modelo.escolhendoPadrao(caso.escolhendoPadrao);
        modelo.escolhendoParaSoltos(caso.escolhendoParaSoltos);
        // The parentheses matter: they ask for that many copies of one restore, where braces could
        // be read as a list of elements.
        modelo.restauros(std::vector<Restauracao>(caso.restauros, restauracao(1, 4)));
        auto busca = vista();
        busca->show();
        renderizar(*busca, std::string("vistas-busca-") + caso.nome);
        const auto escritos = textos(*busca);

        EXPECT_EQ(busca->girador().isVisibleTo(busca.get()), caso.buscando);
        // The shortcut hint is only there while the search text is empty.
        EXPECT_EQ(tem(escritos, "⇧ Super Espaço"), caso.busca.empty());
        EXPECT_EQ(busca->textoVazio(), caso.vazio);
        // Both empty-list texts are looked for in every case, so the wrong one showing up, or
        // either one appearing beside results or an error, fails.
        for (const QString& vazio : vazios)
            EXPECT_EQ(tem(escritos, vazio), vazio == caso.vazio);
        if (caso.erro) {
            EXPECT_TRUE(tem(escritos, QString::fromStdString(*caso.erro)));
        }
        ASSERT_EQ(busca->linhas().size(), static_cast<std::size_t>(caso.linhas));
        for (int i = 0; i < caso.linhas; ++i) {
            // Comparing an empty optional with a number is false, so with no `marcada` every row
            // is expected unmarked.
            const bool marcada = caso.marcada == i;
            EXPECT_EQ(busca->linhas()[i]->marcado(), marcada) << i;
            EXPECT_EQ(busca->linhas()[i]->restaurar().isVisibleTo(busca.get()), marcada) << i;
            EXPECT_EQ(tem(escritos, QString::fromStdString(backup(i).name)), true) << i;
            // The marked row gives up its size text for the restore button. The sizes differ from
            // row to row, so the one missing text can only be that row's.
            EXPECT_EQ(
                tem(escritos, QString::fromStdString(FeskCore::Formato::tamanho(backup(i).size))),
                !marcada)
                << i;
        }
        EXPECT_EQ(tem(escritos, "Restaurar"), caso.marcada.has_value());
        // Number 6 is the seventh backup, the first one past the limit. It exists in the cases
        // with ten results and must still not be written.
        EXPECT_FALSE(tem(escritos, QString::fromStdString(backup(6).name)));
        // Running restores are listed under the results but disappear while a folder is being
        // picked: the "escolhendo" case has two in the model and expects none.
        EXPECT_EQ(busca->restauros().size(),
                  caso.escolhendoPadrao ? 0u : static_cast<std::size_t>(caso.restauros));
        EXPECT_EQ(busca->dica(), caso.dica);
        EXPECT_TRUE(tem(escritos, caso.dica));
    }
}

TEST_F(BuscaTest, TheFieldAndTheModelShareTheText) {
    auto busca = vista();
    busca->show();
    // The view only hands out a const pointer, and sending key events needs a mutable one.
    auto* campo = const_cast<QLineEdit*>(busca->campo());
    ASSERT_NE(campo, nullptr);
    QTest::keyClicks(campo, "praia");
    EXPECT_EQ(modelo.busca(), "praia");
    // Setting a line edit's text moves its cursor to the end. The cursor staying at 2 therefore
    // proves that an equal text coming from the model never reached the field, which would
    // otherwise disturb someone typing in the middle.
    campo->setCursorPosition(2);
    modelo.busca("praia");
    EXPECT_EQ(campo->cursorPosition(), 2) << "the same text is not written back";
    modelo.busca("mar");
    EXPECT_EQ(campo->text(), "mar");
}

TEST_F(BuscaTest, TheFieldTakesTheFocusAFractionAfterShowingAndNotOnceGone) {
    auto busca = vista();
    busca->show();
    // The two steps add up to 0.15: just before it the field must not have the focus yet, and at
    // it the field must. Time only moves here by these calls.
    falso.agenda.avancar(0.14);
    EXPECT_NE(busca->focusWidget(), busca->campo());
    falso.agenda.avancar(0.01);
    EXPECT_EQ(busca->focusWidget(), busca->campo());

    busca->hide();
    busca->show();
    // Showing the view again schedules the focus anew. Destroying the view must cancel that task,
    // since it would otherwise run for a field that is gone.
    EXPECT_FALSE(falso.agenda.pendentes().empty());
    busca.reset();
    EXPECT_TRUE(falso.agenda.pendentes().empty());
}

TEST_F(BuscaTest, AScreenshotDrawsTheFieldsPlaceholderInstead) {
    // Set before the view is built, because the view then has no line edit at all and writes the
    // placeholder as ordinary text.
    modelo.retrato(true);
    auto busca = vista();
    EXPECT_EQ(busca->campo(), nullptr);
    EXPECT_TRUE(tem(textos(*busca), "Buscar nos backups"));
    renderizar(*busca, "vistas-busca-retrato");
}

TEST_F(BuscaTest, ClicksAndEnter) {
    const std::filesystem::path destino = modelo.pastaRestauroURL();
    modelo.resultados(backups(3));
    auto busca = vista();
    busca->show();
    auto* campo = const_cast<QLineEdit*>(busca->campo());

    Alvo alvo = sob(*busca, 1);
    // A single click selects and nothing more; no restore may have reached the revealer yet.
    QTest::mouseClick(alvo.vista, Qt::LeftButton, {}, alvo.ponto);
    EXPECT_EQ(modelo.selecionado(), "b1");
    EXPECT_TRUE(falso.revelador.revelados.empty());

    // Enter goes to the text field but acts on the selected backup, whose folder under the restore
    // directory is then revealed.
    QTest::keyClick(campo, Qt::Key_Return);
    ASSERT_EQ(falso.revelador.revelados.size(), 1u);
    EXPECT_EQ(falso.revelador.revelados.back(), destino / "Backup 1");

    alvo = sob(*busca, 2);
    // A double click does both steps at once, selecting the row and starting its restore.
    QTest::mouseDClick(alvo.vista, Qt::LeftButton, {}, alvo.ponto);
    EXPECT_EQ(modelo.selecionado(), "b2");
    ASSERT_EQ(falso.revelador.revelados.size(), 2u);
    EXPECT_EQ(falso.revelador.revelados.back(), destino / "Backup 2");

    auto* botao = const_cast<QAbstractButton*>(&busca->linhas()[2]->restaurar());
    QTest::mouseClick(botao, Qt::LeftButton);
    ASSERT_EQ(falso.revelador.revelados.size(), 3u);
    // "Backup 2" was already used by the double click, so restoring the same backup again has to
    // go to a new folder, with a number added to the name.
    EXPECT_EQ(falso.revelador.revelados.back(), destino / "Backup 2 2");
}

TEST_F(BuscaTest, EveryRowIsUnderAViewThatDragsItOutAndSelectsItOnThePress) {
    modelo.resultados(backups(2));
    auto busca = vista();
    busca->show();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const LinhaDoBackup& linha = *busca->linhas()[i];
        const auto vistas = linha.findChildren<VistaArrastavel*>();
        ASSERT_EQ(vistas.size(), 1);
        // The drag view must cover the whole row, or a press near an edge would not start a drag.
        EXPECT_EQ(vistas[0]->geometry(), linha.rect());
        ASSERT_TRUE(vistas[0]->dados());
        // Each view carries its own row's backup, so a drag cannot bring out another row's.
        EXPECT_EQ(vistas[0]->dados()->backup.id, backup(static_cast<int>(i)).id);
        EXPECT_EQ(sob(*busca, i).vista, vistas[0]);
    }

    // The press alone selects: a drag that follows it carries the selected row.
    const Alvo alvo = sob(*busca, 1);
    QTest::mousePress(alvo.vista, Qt::LeftButton, {}, alvo.ponto);
    EXPECT_EQ(modelo.selecionado(), "b1");
    EXPECT_TRUE(busca->linhas()[1]->marcado());
    // The release ends the click without a drag and must leave the selection as the press made it.
    QTest::mouseRelease(alvo.vista, Qt::LeftButton, {}, alvo.ponto);
    EXPECT_EQ(modelo.selecionado(), "b1");

    // The selected row's button lies above the view and takes its own clicks.
    const QAbstractButton& botao = busca->linhas()[1]->restaurar();
    // Looking up the button's centre from the search view must find the button itself, which shows
    // that the drag view does not cover it and swallow its clicks.
    EXPECT_EQ(busca->childAt(botao.mapTo(busca.get(), botao.rect().center())), &botao);

    modelo.retrato(true);
    auto retrato = vista();
    EXPECT_EQ(retrato->linhas().size(), 2u);
    EXPECT_TRUE(retrato->findChildren<VistaArrastavel*>().isEmpty())
        << "a screenshot drags nothing";
}

TEST_F(BuscaTest, PickingTheDefaultFolder) {
    modelo.resultados(backups(3));
    modelo.escolhendoPadrao(true);
    auto busca = vista();
    busca->show();
    auto* campo = const_cast<QLineEdit*>(busca->campo());

    // The row itself takes the click: no drag view lies over it while picking.
    const Alvo alvo = sob(*busca, 2);
    EXPECT_EQ(alvo.vista, busca->linhas()[2]);
    QTest::mouseClick(alvo.vista, Qt::LeftButton, {}, alvo.ponto);
    // While picking, a click stores the id and name as the default folder and leaves the mode. It
    // must not select the row as a normal click would.
    EXPECT_EQ(modelo.pastaPadrao(), (Ajustes::PastaPadrao{"b2", "Backup 2"}));
    EXPECT_FALSE(modelo.escolhendoPadrao());
    EXPECT_FALSE(modelo.selecionado());

    modelo.escolhendoPadrao(true);
    // Nothing is selected here, so Enter takes the first result, "b0".
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(modelo.pastaPadrao(), (Ajustes::PastaPadrao{"b0", "Backup 0"}));
    EXPECT_FALSE(modelo.escolhendoPadrao());

    modelo.escolhendoPadrao(true);
    // With no results there is nothing to pick, so the mode stays on and the earlier default is
    // kept.
    modelo.resultados({});
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_TRUE(modelo.escolhendoPadrao()) << "Enter without results does nothing";
    EXPECT_EQ(modelo.pastaPadrao(), (Ajustes::PastaPadrao{"b0", "Backup 0"}));
    // No click or Enter in this whole test may have started a restore.
    EXPECT_TRUE(falso.revelador.revelados.empty());
}

TEST_F(BuscaTest, TheRootShowsItOnTheSearchScreen) {
    // The root exists before the model is filled and the screen changes, so the search view has to
    // appear in response to the model and not only at construction.
    Raiz raiz(modelo, geometria);
    raiz.resize(800, 600);
    modelo.resultados(backups(4));
    modelo.selecionado("b1");
    modelo.restauros({restauracao(2, 5), restauracao(5, 5, true)});
    modelo.tela(Tela::busca);
    ASSERT_NE(raiz.findChild<Busca*>(), nullptr);
    renderizar(raiz, "vistas-busca-raiz");
    modelo.tela(Tela::recolhido);
    // The old screen's view goes once the events that may still reach it are done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions are carried out only when their events are delivered, and no event loop
    // runs here. Without sending them by hand the old view would still be found.
    EXPECT_EQ(raiz.findChild<Busca*>(), nullptr);
}

// Sets TZ for the object's lifetime.
class Fuso {
public:
    explicit Fuso(const char* fuso) {
        // The old value is copied into a string, because the pointer from `getenv` may stop being
        // valid once `setenv` changes the variable.
        if (const char* antes = std::getenv("TZ")) anterior_ = antes;
        setenv("TZ", fuso, 1);
        // The C library's time zone data follows TZ only after it is read again, hence the call
        // after each change.
        tzset();
    }
    ~Fuso() {
        // A variable that was not set is removed again, which is not the same as setting it to
        // nothing.
        if (anterior_) {
            setenv("TZ", anterior_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    // Empty when TZ was not set before.
    std::optional<std::string> anterior_;
};

TEST(LinhaDoBackup, Meta) {
    // Must stay alive for the whole test: the dates are formed in local time, and the expected
    // days hold for this zone only.
    const Fuso fuso("America/Sao_Paulo");
    struct Caso {
        std::int64_t files;
        double at;
        std::optional<std::string> parent;
        std::optional<std::string> prefix;
        std::string esperado;
    };
    // The day is the local one: minus one day is 31 December 1969, 00:00 UTC, which is 21:00 on
    // the 30th in São Paulo. The place needs both parent and prefix, and only the prefix's first
    // folder is named, so "2023/julho/" gives "2023". A prefix without a slash or with nothing
    // before it adds no folder.
    const std::vector<Caso> casos = {
        {1, marco, {}, {}, "1 arquivo, 5 de mar. de 2024"},
        {1234, marco, {}, {}, "1.234 arquivos, 5 de mar. de 2024"},
        {0, marco, {}, {}, "0 arquivos, 5 de mar. de 2024"},
        // 01:00 UTC is still the day before in São Paulo.
        {2, marco - 11 * 3600e3, {}, {}, "2 arquivos, 4 de mar. de 2024"},
        {2, -86400e3, {}, {}, "2 arquivos, 30 de dez. de 1969"},
        {3, marco, "Praia", "2023/julho/", "em Praia › 2023, 3 arquivos, 5 de mar. de 2024"},
        {3, marco, "Praia", "fotos", "em Praia, 3 arquivos, 5 de mar. de 2024"},
        {3, marco, "Praia", "/", "em Praia, 3 arquivos, 5 de mar. de 2024"},
        // Each name on its own: an override in one stops at its end.
        {3, marco, "\u202EPraia", "\u202E2023/julho/",
         "em \u2068\u202EPraia\u2069 › \u2068\u202E2023\u2069, 3 arquivos, 5 de mar. de 2024"},
        {3, marco, {}, "2023/julho/", "3 arquivos, 5 de mar. de 2024"},
        {3, marco, "Praia", {}, "3 arquivos, 5 de mar. de 2024"},
    };
    for (const Caso& caso : casos) {
        DriveAPI::Backup b;
        b.files = caso.files;
        b.at = caso.at;
        b.parent = caso.parent;
        b.prefix = caso.prefix;
        EXPECT_EQ(LinhaDoBackup::meta(b), caso.esperado);
    }
}

TEST(LinhaDoRestauro, TextBarAndSymbol) {
    // Otherwise the bar could still be on its way to the fraction when it is compared and
    // rendered.
    FeskNotch::Animacao::ligadas(false);
    struct Caso {
        const char* nome;
        Restauracao r;
        std::string texto;
        bool barra;
        std::optional<QColor> simbolo;
    };
    // An amount of 0 of 0 must read 0%, without a division by zero, and 1 of 3 reads 33%. While
    // running, the row has a bar and no symbol; once ended, it has a symbol, white for a failure
    // and the accent for success, and a failure's own text replaces the standard one.
    const std::vector<Caso> casos = {
        {"zero", restauracao(0, 0), "baixando 0%", true, {}},
        {"terco", restauracao(1, 3), "baixando 33%", true, {}},
        {"falhou", restauracao(1, 3, true, "Sem espaço no disco"), "Sem espaço no disco", false,
         QColor(Qt::white)},
        {"terminou", restauracao(3, 3, true), "restaurado e conferido", false, Color::destaque()},
        // Longer than half the row: the short name leaves it the room.
        {"rede", restauracao(1, 3, true, "3 arquivos não baixaram por falha de rede"),
         "3 arquivos não baixaram por falha de rede", false, QColor(Qt::white)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        LinhaDoRestauro linha(caso.r);
        linha.setPalette(Color::paletaEscura());
        linha.setAutoFillBackground(true);
        // The height is asked for per restore, so the row is laid out at the size meant for its
        // state.
        linha.resize(400, LinhaDoRestauro::altura(caso.r));
        EXPECT_EQ(LinhaDoRestauro::texto(caso.r), caso.texto);
        EXPECT_EQ(linha.barra().isVisibleTo(&linha), caso.barra);
        // The folder comes and goes with the bar; both give way to the symbol when the restore
        // ends.
        EXPECT_EQ(linha.pasta().isVisibleTo(&linha), caso.barra);
        if (caso.barra) {
            EXPECT_EQ(linha.barra().fracao(), LinhaDoRestauro::fracao(caso.r));
        }
        EXPECT_TRUE(tem(textos(linha), QString::fromStdString(caso.texto)));
        const QImage imagem = renderizar(linha, std::string("vistas-restauro-") + caso.nome);
        // The symbol's 16-wide frame at the left of the line.
        bool achou = false;
        // Searches the symbol's frame in half-unit steps and stops at the first point with exactly
        // the expected colour. Smoothed edge points differ from it, so the hit has to come from a
        // fully covered part of the symbol.
        for (double x = 10; x < 26 && !achou; x += 0.5)
            for (double y = 7; y < 23 && !achou; y += 0.5)
                achou = caso.simbolo && FeskTestes::cor(imagem, {x, y}) == *caso.simbolo;
        EXPECT_EQ(achou, caso.simbolo.has_value());
    }
}

}  // namespace
