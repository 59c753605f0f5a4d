/*
 * Puts the collapsed panel's widgets into known states and checks what they report, which texts
 * they paint and which colours end up in the picture. The table test fills the shared model,
 * builds the wings over it and then, where a row expects one, the peek, so a single state is
 * judged by both views. Text comes from a painting recorder in painting order, while marks, arcs
 * and fills are judged by sampling points of a rendered image. The ring and the bar are also
 * tested alone, with animations off and fractions outside 0 to 1.
 */
#include <functional>

#include "ComPainel.h"
#include "FeskCore/Formato.h"
#include "FeskNotch/Painel/Anel.h"
#include "FeskNotch/Painel/Asas.h"
#include "FeskNotch/Painel/Barra.h"
#include "FeskNotch/Painel/Cores.h"
#include "FeskNotch/Painel/Espiada.h"
#include "FeskNotch/Painel/PastaComSeta.h"
#include "GravadorDePintura.h"

using namespace FeskNotch;
using FeskTestes::cor;
using FeskTestes::GravadorDePintura;
using FeskTestes::renderizar;
using Lado = Asas::Lado;

namespace {

// The name holds markup and a line break on purpose: the peek must paint the tags as plain
// characters and turn the break into a space. With `arquivos` left at 0 the files count as not yet
// counted, and the peek shows the amount of data instead of "3 de 10".
ItemFila itemDaAsa(ItemFila::Estado::Caso estado, std::int64_t feito, std::int64_t total,
                   std::int64_t prontos = 0, std::int64_t arquivos = 0) {
    ItemFila i;
    i.nome = "Fotos <b>1</b>\nde julho";
    i.pasta = "/dados/Fotos";
    i.estado = estado;
    i.feito = feito;
    i.total = total;
    i.arquivosProntos = prontos;
    i.arquivosTotal = arquivos;
    return i;
}

Restauracao restauro(std::string nome, std::int64_t feito, std::int64_t total, bool terminou) {
    Restauracao r;
    r.nome = std::move(nome);
    r.feito = feito;
    r.total = total;
    r.terminou = terminou;
    return r;
}

// Keeps the painting order, so comparing with an expected list also checks the order and catches
// any extra text.
std::vector<QString> textosDe(const std::vector<GravadorDePintura::Texto>& gravados) {
    std::vector<QString> textos;
    for (const auto& t : gravados)
        textos.push_back(t.texto);
    return textos;
}

// Ranges instead of one exact colour leave room for smoothed edges. White fails on its red, and a
// faint track fails on its alpha: 0.2 of 255 is only 51.
bool pareceDestaque(const QColor& c) {
    return c.alpha() > 150 && c.blue() > 200 && c.red() < 90;
}

class Colapsado : public FeskTestes::ComPainel {};

// Each row gives a model state, the wings expected from it and the peek's texts. An empty
// `espiada` list means that the peek is not checked for that row.
TEST_F(Colapsado, WingsAndPeekInEachState) {
    using Estado = ItemFila::Estado;
    const auto enviando = itemDaAsa(Estado::enviando, 50, 200, 3, 10);
    struct Caso {
        const char* nome;
        std::function<void(Modelo&)> preparar;
        Lado esquerdo;
        Lado direito;
        const char* icone;
        std::vector<QString> asas;
        std::vector<QString> espiada;
        // Compared with the peek's folder, so it matters only in rows that list peek texts. Rows
        // where nothing is being sent yet, or where data comes down, override it with false.
        bool subindo = true;
    };
    const auto nada = [](Modelo&) {};
    const std::vector<Caso> casos = {
        {"idle", nada, Lado::nada, Lado::nada, "arrow.down", {}, {}},
        {"upload with files counted",
         [&](Modelo& m) {
             // 50 of 200 gives the wings' "25%", while the 3 of 10 files give the peek's first
             // text.
             m.itens({enviando});
             m.velocidade(2 * 1024 * 1024);
             m.faltam(90);
         },
         Lado::anel,
         Lado::andamento,
         "arrow.up",
         {"25%"},
         {"3 de 10", "Fotos <b>1</b> de julho",
          QString::fromStdString(FeskCore::Formato::velocidade(2 * 1024 * 1024)),
          QString::fromStdString("faltam " + FeskCore::Formato::duracao(90))}},
        {"files not counted yet, no speed yet",
         [&](Modelo& m) { m.itens({itemDaAsa(Estado::preparando, 0, 2048)}); },
         Lado::anel,
         Lado::andamento,
         "arrow.up",
         {"0%"},
         {QString::fromStdString(FeskCore::Formato::parteDe(0, 2048)), "Fotos <b>1</b> de julho",
          "medindo…", ""}},
        {"waiting items count as an upload",
         [&](Modelo& m) { m.itens({itemDaAsa(Estado::esperando, 0, 100)}); },
         Lado::anel,
         Lado::andamento,
         "arrow.up",
         {"0%"},
         {QString::fromStdString(FeskCore::Formato::parteDe(0, 100)), "fesk.notch", "medindo…", ""},
         false},
        {"only paused items: nothing moves",
         [&](Modelo& m) {
             m.itens({itemDaAsa(Estado::pausado, 0, 100)});
             // Speed and remaining time are set although the only item is paused. The peek must
             // still say "pausado" and show no time, so these values may not leak into a state
             // where nothing moves.
             m.velocidade(1024 * 1024);
             m.faltam(90);
         },
         Lado::anel,
         Lado::andamento,
         "arrow.up",
         {"0%"},
         {QString::fromStdString(FeskCore::Formato::parteDe(0, 100)), "fesk.notch", "pausado", ""},
         false},
        {"restore alone",
         [&](Modelo& m) {
             // The finished restore must be left out of both name and fraction: 100 of 400 is the
             // expected 25%, whereas adding its 10 of 10 would give 110 of 410, about 27%.
             m.restauros({restauro("Velho", 10, 10, true), restauro("Casa", 100, 400, false)});
         },
         Lado::anel,
         Lado::andamento,
         "arrow.down",
         {"25%"},
         {QString::fromStdString(FeskCore::Formato::parteDe(100, 400)), "Casa", "medindo…", ""},
         false},
        {"final check",
         [&](Modelo& m) {
             m.itens({enviando});
             // The check's own fraction replaces the transfer's: the item alone would give 25%,
             // but the wings must show 40%. The remaining time set next is not shown during the
             // check.
             m.conferenciaFim(0.4);
             m.faltam(30);
         },
         Lado::anel,
         Lado::andamento,
         "checkmark",
         {"40%"},
         {"3 de 10", "Fotos <b>1</b> de julho", "conferindo os arquivos", ""}},
        {"notice alone",
         [](Modelo& m) { m.aviso("Enviado"); },
         Lado::marca,
         Lado::aviso,
         "arrow.down",
         {"Enviado"},
         {}},
        {"notice during a transfer",
         [&](Modelo& m) {
             // The notice is set before the items, and the transfer still has to take both wings,
             // with "25%" painted and no "Enviado".
             m.aviso("Enviado");
             m.itens({enviando});
         },
         Lado::anel,
         Lado::andamento,
         "arrow.up",
         {"25%"},
         {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // All rows share the fixture's one model, so everything a row may set is put back first. A
        // new row that sets another property needs its reset here too, or it will colour the rows
        // after it.
        modelo.itens({});
        modelo.restauros({});
        modelo.aviso(std::nullopt);
        modelo.conferenciaFim(std::nullopt);
        modelo.velocidade(0);
        modelo.faltam(std::nullopt);
        caso.preparar(modelo);

        const QSizeF s = modelo.tamanho(geometria);
        Asas asas(modelo, geometria.notch(), false);
        asas.resize(s.toSize());
        EXPECT_EQ(asas.esquerdo(), caso.esquerdo);
        EXPECT_EQ(asas.direito(), caso.direito);
        // The icon counts only beside a running transfer; the value in the idle and notice rows is
        // never compared.
        if (caso.direito == Lado::andamento) {
            EXPECT_STREQ(asas.icone(), caso.icone);
        }
        EXPECT_EQ(textosDe(GravadorDePintura::gravar(asas)), caso.asas);
        const QImage imagem = renderizar(asas, std::string("vistas-asas-") + caso.nome);
        // The ring is looked up in every state, including those that don't show it, so it has to
        // exist as a hidden child and not be created on demand.
        const auto* anel = asas.findChild<Anel*>();
        EXPECT_EQ(anel->isVisibleTo(&asas), caso.esquerdo == Lado::anel);
        if (caso.esquerdo == Lado::anel) {
            EXPECT_DOUBLE_EQ(anel->fracao(), modelo.fracao());
            EXPECT_EQ(anel->conferindo(), modelo.conferenciaFim().has_value());
        }
        // This point, one left of and three below the centre, lies on the check mark's stroke. It
        // is sampled in all rows, so a ring or an empty wing must leave it free of the accent.
        EXPECT_EQ(pareceDestaque(cor(imagem, asas.centroEsquerdo() + QPointF(-1, 3))),
                  caso.esquerdo == Lado::marca)
            << "the check mark in the accent";
        if (caso.espiada.empty()) continue;

        modelo.espiando(true);
        Espiada espiada(modelo);
        espiada.setPalette(Color::paletaEscura());
        espiada.resize(336, 60);
        const auto textos = GravadorDePintura::gravar(espiada);
        std::vector<QString> esperados = caso.espiada;
        // `QString()` equals any empty string, so this drops the blank entries of a row, and only
        // texts that are really painted are compared.
        std::erase(esperados, QString());
        EXPECT_EQ(textosDe(textos), esperados);
        EXPECT_EQ(espiada.pasta().subindo(), caso.subindo);
        EXPECT_DOUBLE_EQ(espiada.barra().fracao(), modelo.fracao());
        // The indexes rely on the painting order: first the amount, then the name.
        EXPECT_EQ(textos[0].cor, Color::apagado);
        EXPECT_EQ(textos[1].cor, QColor(Qt::white));
        EXPECT_EQ(textos[1].fonte.weight(), QFont::DemiBold);
        renderizar(espiada, std::string("vistas-espiada-") + caso.nome);
        // The reset at the top of the loop does not cover this flag, so it is cleared here before
        // the next row builds its wings.
        modelo.espiando(false);
    }
}

TEST_F(Colapsado, WithoutANotchTheWingsSitSideBySideInTheNotch) {
    modelo.itens({itemDaAsa(ItemFila::Estado::enviando, 50, 100)});
    // The area is 180 wide, so its middle is 90 and the two centres must fall on either side of
    // it.
    Asas asas(modelo, {180, 24}, true);
    asas.resize(180, 24);
    const double esquerdo = asas.centroEsquerdo().x();
    const double direito = asas.centroDireito().x();
    EXPECT_LT(esquerdo, 90);
    EXPECT_GT(direito, 90);
    const auto textos = GravadorDePintura::gravar(asas);
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_EQ(textos[0].texto, "50%");
    EXPECT_EQ(textos[0].fonte.pixelSize(), 12);
    renderizar(asas, "vistas-asas-junto");
}

// A notice that tells of a failure: a warning mark in the text's colour instead of the check
// mark in the accent, and the whole text within the notch.
TEST_F(Colapsado, AFailureNoticeShowsAWarningMark) {
    for (const bool falha : {false, true}) {
        SCOPED_TRACE(falha);
        modelo.mostrarAviso("Não deu para restaurar", falha);
        // The collapsed panel of a screen without a notch is the notch's size.
        Asas asas(modelo, geometria.notch(), true);
        asas.setPalette(Color::paletaEscura());
        asas.setAutoFillBackground(true);
        asas.resize(geometria.notch().toSize());
        EXPECT_EQ(asas.esquerdo(), Lado::marca);
        EXPECT_EQ(textosDe(GravadorDePintura::gravar(asas)),
                  std::vector<QString>{"Não deu para restaurar"});
        const QImage imagem =
            renderizar(asas, std::string("vistas-asas-aviso") + (falha ? "-de-falha" : ""));
        bool destaque = false;
        bool branco = false;
        // The mark is made of thin strokes, so a 25 by 25 grid of half-unit steps looks for a
        // single hit of each colour. The step of 0.5 is exact in binary, so the loops do reach 6.
        for (double x = -6; x <= 6; x += 0.5) {
            for (double y = -6; y <= 6; y += 0.5) {
                const QColor c = cor(imagem, asas.centroEsquerdo() + QPointF(x, y));
                destaque = destaque || pareceDestaque(c);
                branco = branco ||
                         (c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200);
            }
        }
        // Both colours are checked in both runs: a plain notice needs the accent and no white near
        // the mark, a failure needs white and no accent.
        EXPECT_EQ(destaque, !falha);
        EXPECT_EQ(branco, falha);
    }
}

TEST(Anel, TheArcFollowsTheFractionClamped) {
    // With animations off the first picture already shows the final fraction, which the fixed
    // sample points depend on.
    Animacao::ligadas(false);
    struct Caso {
        double fracao;
        bool direita;
        bool esquerdaEmBaixo;
    };
    // Points on the ring a quarter and five eighths of a turn clockwise from the top.
    const QPointF centro(9, 9);
    const QPointF direita = centro + QPointF(7.5, 0);
    // 5.3 is about 7.5 times the sine of 45 degrees, which keeps the diagonal point on the ring's
    // radius. An arc of 0.5 ends at the bottom, so it covers the point on the right but not this
    // one.
    const QPointF esquerdaEmBaixo = centro + QPointF(-5.3, 5.3);
    for (const Caso& caso : {Caso{0, false, false}, Caso{0.5, true, false}, Caso{1, true, true},
                             Caso{1.2, true, true}, Caso{-0.3, false, false}}) {
        SCOPED_TRACE(caso.fracao);
        Anel anel(caso.fracao);
        const QImage imagem = renderizar(anel, "vistas-anel");
        // Holds for 0 and -0.3 as well, so even an empty ring must show the accent at its starting
        // point.
        EXPECT_TRUE(pareceDestaque(cor(imagem, centro - QPointF(0, 7.5)))) << "starts at the top";
        EXPECT_EQ(pareceDestaque(cor(imagem, direita)), caso.direita);
        EXPECT_EQ(pareceDestaque(cor(imagem, esquerdaEmBaixo)), caso.esquerdaEmBaixo);
        // The left point lies at three quarters of a turn. No tested fraction falls between five
        // eighths and that, so the same flag tells whether it is covered; if not, only the track's
        // 0.2 is there.
        EXPECT_NEAR(cor(imagem, centro - QPointF(7.5, 0)).alphaF(), caso.esquerdaEmBaixo ? 1 : 0.2,
                    0.05);
        EXPECT_EQ(cor(imagem, centro).alpha(), 0);
    }
    // Half the accent over the track of 0.2.
    Anel conferindo;
    conferindo.fracao(1);
    conferindo.conferindo(true);
    // Half opacity over the track gives 0.5 + 0.2 * (1 - 0.5) = 0.6, sampled at the ring's right
    // edge.
    EXPECT_NEAR(cor(renderizar(conferindo, "vistas-anel-conferindo"), {16.5, 9}).alphaF(), 0.6,
                0.05);
}

TEST(Barra, TheFillFollowsTheFractionClamped) {
    Animacao::ligadas(false);
    const QColor verde(0x30, 0xD1, 0x58);
    for (const double fracao : {0.0, 0.5, 1.0, 1.2}) {
        SCOPED_TRACE(fracao);
        Barra barra(0, 4, verde);
        barra.resize(200, 12);
        barra.fracao(fracao);
        const QImage imagem = renderizar(barra, "vistas-barra");
        const auto cheio = [&](double x) {
            const QColor c = cor(imagem, {x, 6});
            // The green has 209 for green and 48 for red, well inside these limits, while the
            // translucent track already fails on its alpha.
            return c.alpha() == 255 && c.green() > 150 && c.red() < 120;
        };
        // On a width of 200 the points lie at 2%, 48% and 98%. A fraction of 0.5 fills up to about
        // 100, so the first two are full and the last is not; 1.2 must look like 1.
        EXPECT_EQ(cheio(4), fracao > 0);
        EXPECT_EQ(cheio(96), fracao >= 0.5);
        EXPECT_EQ(cheio(196), fracao >= 1);
        if (fracao == 0) {
            EXPECT_NEAR(cor(imagem, {100, 6}).alphaF(), 0.12, 0.03) << "the track";
        }
    }
}

}  // namespace
