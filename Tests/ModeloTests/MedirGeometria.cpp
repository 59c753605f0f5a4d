// Measures the main panel's geometry on the X display it is started on and prints
// "<width> <height> <has notch>", for tests that give it an X server of their own.
#include <QGuiApplication>
#include <cstdio>

#include "FeskNotch/Modelo/Geometria.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    FeskNotch::Geometria geometria;
    geometria.medir();
    if (!geometria.tela()) return 1;
    std::printf("%g %g %d\n", geometria.notch().width(), geometria.notch().height(),
                geometria.temNotch() ? 1 : 0);
    return 0;
}
