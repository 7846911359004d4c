// The main of every window test: a QApplication on Qt's offscreen platform, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include <ctime>

int main(int argc, char** argv) {
    // No display is needed, also when the test runs outside ctest (and when ctest lists the tests).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Time stamps and dates read the same on every machine.
    qputenv("TZ", "UTC");
    tzset();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
