#pragma once
// Starting the main window as a user does: a program folder holding the shipped settings
// with the stored folder pointed at a test's pictures, the window shown, its start-up over.
// Each wait ends the helper with a failed GoogleTest assertion when it runs out.

#include "TempFolder.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "widgets/ImageView.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace vistorn::test {

// The settings the program ships (data/app.inf), as a fresh install starts with them.
inline QByteArray ShippedSettings() {
    QFile file(QStringLiteral(VISTORN_SOURCE_DIR "/data/app.inf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Makes `home` the program's folder and writes the shipped settings into it, with the
// stored folder `pictures` and `extra` lines after them.
inline void UseHomeWithShippedSettings(const TempFolder& home, const QString& pictures,
                                       const QByteArray& extra = {}) {
    SetAppDir(home.path());
    QByteArray settings = ShippedSettings();
    ASSERT_TRUE(settings.contains("Dir=/\r\n"));
    settings.replace("Dir=/\r\n", "Dir=" + QFile::encodeName(pictures) + "\r\n");
    home.write(QStringLiteral("app.inf"), settings + extra);
}

// Shows `window` and waits until it is on screen and its start-up (the restore, the first
// folder opened) is over.
inline void StartUp(TDMain& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Starting(); }, 5000));
}

// Waits until the image view shows a picture: the first image's decode comes from the pool.
inline void WaitForFirstImage(TDMain& window) {
    const auto* view = window.findChild<widgets::ImageView*>(QStringLiteral("CtrlImage"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->image().isNull(); }, 5000));
}

} // namespace vistorn::test
