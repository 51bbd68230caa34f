// Test entry point: Qt on the offscreen platform with the Dutch locale, then GoogleTest.
#include <gtest/gtest.h>
#include <QLocale>
#ifdef TILLORA_TEST_GUI
#include <QApplication>
#include "ui/WheelRule.h"
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // Running a test binary by hand finds its data without CTest's environment.
    if (qEnvironmentVariableIsEmpty("TILLORA_TEST_DATA"))
        qputenv("TILLORA_TEST_DATA", TILLORA_TEST_DATA_DIR);
    // Tests talk to 127.0.0.1 only: an update check a test does not point elsewhere finds no server.
    if (qEnvironmentVariableIsEmpty("TILLORA_UPDATE_URL"))
        qputenv("TILLORA_UPDATE_URL", "https://127.0.0.1:1/setup/TQ3/");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    TTestApplication app(argc, argv);
    app.setApplicationName("TilloraTests");
#ifdef TILLORA_TEST_GUI
    // Windows under test follow the program's wheel rule, as the program installs it.
    InstallWheelRule();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
