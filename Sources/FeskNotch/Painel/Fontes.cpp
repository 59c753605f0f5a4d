#include "FeskNotch/Painel/Fontes.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace FeskNotch::Fontes {

QFont sistema(double pontos, int peso) {
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fonte.setPixelSize(std::max(1, static_cast<int>(std::lround(pontos))));
    fonte.setWeight(static_cast<QFont::Weight>(peso));
    return fonte;
}

QFont urbanist(double pontos, int peso) {
    QFont fonte = sistema(pontos, peso);
    const QString familia = fonte.family();
    fonte.setFamilies(QStringList() << QStringLiteral("Urbanist") << familia);
    return fonte;
}

}  // namespace FeskNotch::Fontes
