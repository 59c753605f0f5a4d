// The main of the input-watch tests: each run (one test, as ctest starts them) gets an X server of
// its own, and the Qt application draws on it.
#include <gtest/gtest.h>

#include <QApplication>

#include "TelaVirtual.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    FeskTestes::TelaVirtual tela;
    qputenv("DISPLAY", QByteArray::fromStdString(tela.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
