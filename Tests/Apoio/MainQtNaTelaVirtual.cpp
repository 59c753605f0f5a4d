// The main of test executables that need a real X server: an Xvfb of their own, Qt on xcb over
// it, and one QApplication for the whole run. Listing the tests needs neither.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "TelaVirtual.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<FeskTestes::TelaVirtual> tela;
    if (GTEST_FLAG_GET(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        tela = std::make_unique<FeskTestes::TelaVirtual>();
        qputenv("DISPLAY", QByteArray::fromStdString(tela->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
