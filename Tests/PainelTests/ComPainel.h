#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Animacao.h"
#include "GravadorDePintura.h"

namespace FeskTestes {

// A geometry standing for any screen.
class GeometriaDeTeste : public FeskNotch::Geometria {
public:
    GeometriaDeTeste(QSizeF notch, bool temNotch) { notchMedido(notch, temNotch); }
    // The desktop picture measured by medir().
    QString fundo;

protected:
    QString imagemDeFundo() const override { return fundo; }
};

// A real model over a temporary home and the fake ports, with a key and no client (nothing is
// ever sent), on a notched screen of 186 × 32; animations off.
class ComPainel : public testing::Test {
protected:
    ComPainel() {
        FeskNotch::Animacao::ligadas(false);
        modelo.temChave(true);
    }

    CasaTemporaria casa;
    AmbienteFalso falso;
    GeometriaDeTeste geometria{{186, 32}, true};
    FeskNotch::Modelo modelo{geometria, falso.ambiente()};
};

// The view rendered with its children at scale 2 on transparency; saved as
// $FESK_VISTAS_PNG/<nome>.png when that variable names a folder, to look at.
inline QImage renderizar(QWidget& vista, const std::string& nome) {
    QImage imagem(vista.size() * 2, QImage::Format_ARGB32_Premultiplied);
    imagem.setDevicePixelRatio(2);
    imagem.fill(Qt::transparent);
    vista.render(&imagem, QPoint(), QRegion(), QWidget::DrawChildren);
    if (const QString pasta = qEnvironmentVariable("FESK_VISTAS_PNG"); !pasta.isEmpty())
        imagem.save(pasta + "/" + QString::fromStdString(nome) + ".png");
    return imagem;
}

// The colour at a point given in points.
inline QColor cor(const QImage& imagem, QPointF ponto) {
    return imagem.pixelColor((ponto * imagem.devicePixelRatio()).toPoint());
}

// The control of `vista` shown under this accessible name; null when there is none.
template <class Controle = QWidget>
Controle* controle(QWidget& vista, const QString& nome) {
    for (auto* c : vista.findChildren<Controle*>())
        if (c->accessibleName() == nome && c->isVisibleTo(&vista)) return c;
    return nullptr;
}

// The accessible names of the controls of `vista` shown, of this type, in creation order.
template <class Controle>
std::vector<QString> nomesDosControles(QWidget& vista) {
    std::vector<QString> nomes;
    for (auto* c : vista.findChildren<Controle*>())
        if (c->isVisibleTo(&vista)) nomes.push_back(c->accessibleName());
    return nomes;
}

// A click in the middle of `controle`.
inline void clicar(QWidget* controle) {
    ASSERT_NE(controle, nullptr);
    QTest::mouseClick(controle, Qt::LeftButton, {}, controle->rect().center());
}

// The texts `vista` draws, in drawing order.
inline std::vector<QString> textos(QWidget& vista) {
    std::vector<QString> saida;
    for (const auto& t : GravadorDePintura::gravar(vista))
        saida.push_back(t.texto);
    return saida;
}

// The first text run saying exactly `texto`; fails the test when none does.
inline GravadorDePintura::Texto texto(QWidget& vista, const QString& texto) {
    for (const auto& t : GravadorDePintura::gravar(vista))
        if (t.texto == texto) return t;
    ADD_FAILURE() << "not drawn: " << texto.toStdString();
    return {};
}

}  // namespace FeskTestes
