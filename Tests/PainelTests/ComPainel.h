#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>

#include "AmbienteFalso.h"
#include "CasaTemporaria.h"
#include "FeskNotch/Modelo/Modelo.h"
#include "FeskNotch/Painel/Animacao.h"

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

}  // namespace FeskTestes
