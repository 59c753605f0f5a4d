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
        // No session bus: without an address, the accessibility bridge that the first shown
        // window starts would have libdbus launch one through the X server, and that launch can
        // block the test for good. Nothing here needs a bus; a socket that is not there fails
        // at once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fesk-sem-barramento");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
