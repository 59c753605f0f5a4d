#pragma once

#include <QColor>
#include <QPalette>

#include "FeskNotch/Modelo/CorDestaque.h"

namespace FeskNotch::Color {

// Dimmed, secondary text.
inline const QColor apagado = QColor::fromRgbF(1, 1, 1, 0.55f);
// Faint fills and backgrounds.
inline const QColor fraco = QColor::fromRgbF(1, 1, 1, 0.1f);

// The accent in force, read at each paint so a change of the options shows at once.
inline QColor destaque() {
    return CorDestaque::atual.cor();
}

// `cor` with its opacity multiplied by `fator`.
inline QColor comOpacidade(QColor cor, double fator) {
    cor.setAlphaF(static_cast<float>(cor.alphaF() * fator));
    return cor;
}

// White at an opacity.
inline QColor branco(double opacidade) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacidade));
}

// An opaque grey of white level `nivel`.
inline QColor cinza(float nivel) {
    return QColor::fromRgbF(nivel, nivel, nivel);
}

// The panel's fixed dark scheme: white text on black.
inline QPalette paletaEscura() {
    QPalette paleta;
    for (const auto papel : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                             QPalette::BrightText, QPalette::ToolTipText})
        paleta.setColor(papel, Qt::white);
    for (const auto papel : {QPalette::Window, QPalette::Base, QPalette::Button})
        paleta.setColor(papel, Qt::black);
    paleta.setColor(QPalette::AlternateBase, QColor(28, 28, 30));
    paleta.setColor(QPalette::ToolTipBase, QColor(44, 44, 46));
    paleta.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 100));
    return paleta;
}

}  // namespace FeskNotch::Color
