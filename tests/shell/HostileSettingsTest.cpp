// app.inf with numbers far out of range: the window still starts on a screen at a usable
// size, the panes and the slide delay stay sane, and the file keeps its lines until a
// normal close writes the real values.
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"

#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// `what` names each instance through the name generator below.
struct HostileCase {
    const char* what;
    QMap<QByteArray, QByteArray> values; // replaces the sane keys below
};

class HostileSettings : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        // One file in the pictures folder, which the Dir line of app.inf points at.
        pictures.write("a.png", "x");
    }

    // The Dir line comes first, then the sane keys with the case's values put over them, in QMap
    // key order and each ended by \r\n. For example, NegativeHeight swaps WindowHeight=500 for -7
    // and keeps the other ten keys.
    QByteArray settingsFor(const HostileCase& c) const {
        QMap<QByteArray, QByteArray> keys{
            {"WindowLeft", "10"},    {"WindowTop", "10"},     {"WindowWidth", "700"},
            {"WindowHeight", "500"}, {"NavWidth", "200"},     {"NavHeight", "150"},
            {"Delay", "5"},          {"ThumbW", "128"},       {"ThumbH", "128"},
            {"ThumbQuality", "0"},   {"ImageSavePolicy", "0"}};
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            keys[it.key()] = it.value();
        QByteArray text = "Dir=" + QFile::encodeName(pictures.path()) + "\r\n";
        for (auto it = keys.begin(); it != keys.end(); ++it)
            text += it.key() + "=" + it.value() + "\r\n";
        return text;
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter;
};

TEST_P(HostileSettings, TheWindowStartsOnAScreenWithSaneValues) {
    // These exact bytes are compared again before the close, to show that starting up did not
    // rewrite the file.
    const QByteArray stored = settingsFor(GetParam());
    home.write("app.inf", stored);
    // availableGeometry leaves out task bars and docks, so the frame must fit in the usable part
    // of the primary screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TDMain window;
        test::StartUp(window);

        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GE(frame.width(), 200);
        EXPECT_GE(frame.height(), 150);
        const QWidget* nav = window.findChild<QWidget*>("PnlNav");
        const QWidget* dir = window.findChild<QWidget*>("PnlDir");
        EXPECT_GE(nav->width(), 1);
        EXPECT_LT(nav->width(), window.width());
        EXPECT_GE(dir->height(), 1);
        // The directory pane must be shorter than the navigator pane, so both panes keep some
        // height.
        EXPECT_LT(dir->height(), nav->height());
        ASSERT_NE(window.Group(), nullptr);
        // The slide delay is checked in milliseconds: between one second and one hour, whatever
        // Delay held.
        EXPECT_GE(window.Group()->SlideDelay, 1000);
        EXPECT_LE(window.Group()->SlideDelay, 3600 * 1000);
        EXPECT_GE(window.Group()->ThumbWidth, 16);
        EXPECT_LE(window.Group()->ThumbWidth, 1024);
        EXPECT_GE(window.Group()->ThumbHeight, 16);
        EXPECT_LE(window.Group()->ThumbHeight, 1024);
        // Clamping happens only in memory while the window runs, and app.inf still holds the
        // hostile lines here.
        EXPECT_EQ(home.read("app.inf"), stored) << "the file changed before the close";

        window.close();
        // The close may finish after close() returns, so the test polls for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    }
    // The normal close wrote what the window really had.
    KvApplication settings(nullptr);
    const QRect written(settings.GetInt("WindowLeft"), settings.GetInt("WindowTop"),
                        settings.GetInt("WindowWidth"), settings.GetInt("WindowHeight"));
    EXPECT_TRUE(screen.contains(written))
        << written.x() << "," << written.y() << " " << written.width() << "x" << written.height();
    EXPECT_GE(settings.GetInt("NavWidth"), 1);
    EXPECT_LT(settings.GetInt("NavWidth"), written.width());
}

// The two ends of the 32-bit int range, given as text.
const QByteArray intMin = "-2147483648";
const QByteArray intMax = "2147483647";

// The third argument names each instance after its `what` field.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileSettings,
    ::testing::Values(
        HostileCase{"FarLeftAndWide", {{"WindowLeft", "-20000"}, {"WindowWidth", "40000"}}},
        HostileCase{"NegativeHeight", {{"WindowHeight", "-7"}}},
        HostileCase{"FarLowerRight", {{"WindowLeft", "30000"}, {"WindowTop", "30000"}}},
        HostileCase{"HugePanes", {{"NavWidth", "99999"}, {"NavHeight", "99999"}}},
        HostileCase{"NegativePanes", {{"NavWidth", "-5"}, {"NavHeight", intMin}}},
        HostileCase{"HugeDelay", {{"Delay", "3000000"}, {"ThumbW", "99999"}, {"ThumbH", "-3"}}},
        HostileCase{"MostNegative",
                    {{"WindowLeft", intMin},
                     {"WindowTop", intMin},
                     {"WindowWidth", intMin},
                     {"WindowHeight", intMin},
                     {"NavWidth", intMin},
                     {"NavHeight", intMin},
                     {"Delay", intMin},
                     {"ThumbW", intMin},
                     {"ThumbH", intMin},
                     {"ThumbQuality", intMin},
                     {"ImageSavePolicy", intMin}}},
        HostileCase{"Largest",
                    {{"WindowLeft", intMax},
                     {"WindowTop", intMax},
                     {"WindowWidth", intMax},
                     {"WindowHeight", intMax},
                     {"NavWidth", intMax},
                     {"NavHeight", intMax},
                     {"Delay", intMax},
                     {"ThumbW", intMax},
                     {"ThumbH", intMax},
                     {"ThumbQuality", intMax},
                     {"ImageSavePolicy", intMax}}}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return param.param.what; });

} // namespace
