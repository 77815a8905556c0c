// Runs GoogleTest inside a real QApplication on the offscreen platform, so
// tests drive real widgets without a display.

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationVersion(QStringLiteral("0.0-test"));
    app.setQuitOnLastWindowClosed(false); // windows under test open and close many times
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
