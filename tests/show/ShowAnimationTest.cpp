// An animated slide in the full-screen show: it plays while it is the slide on display,
// pauses and steps with the same keys as the main window, and stops when the slide changes or
// the window closes. A timed show moves on after its delay wherever the animation is.
#include "AnimationTestFiles.h"
#include "ShowFixture.h"
#include "widgets/AnimationPlayer.h"

#include <set>

namespace vistorn {
namespace {

using namespace showtest;

struct ShowAnimation : ::testing::Test {
    ShowAnimation() {
        paths = slides.paths;
        const QString gif = slides.folder.file("colours.gif");
        test::WriteBytes(gif, test::ColourGif(320, 240, {3, 3, 3}, 0));
        paths.insert(1, gif); // red, green, blue frames between the red and green stills
    }
    widgets::ThumbStrip* strip() {
        return window.findChild<widgets::ThumbStrip*>(QStringLiteral("CtrlSlidesShow"));
    }
    widgets::AnimationPlayer& player() { return window.Show()->Animation(); }
    void release(Qt::Key key) {
        QTest::keyPress(strip(), key);
        QTest::keyRelease(strip(), key);
    }

    Slides slides;
    QStringList paths;
    TDShowFull window;
};

TEST_F(ShowAnimation, TheSlideOnDisplayPlaysAllItsFramesOnScreen) {
    window.ShowFrom(paths, 30000, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::set<QRgb> seen;
    const auto allSeen = [&] {
        const QColor centre = centreOf(*strip());
        for (const QColor want : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)})
            if (near(centre, want, 8))
                seen.insert(want.rgb());
        return seen.size() == 3;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allSeen(), 10000);
    EXPECT_EQ(player().frameCount(), 3);
    // Fitted into the strip's box: never larger than the file's frames, which are smaller.
    EXPECT_EQ(player().shownImage().size(), QSize(320, 240));
}

TEST_F(ShowAnimation, SpacePausesAndTheFrameKeysStepAsInTheMainWindow) {
    window.ShowFrom(paths, 30000, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(player().frameNumber() > 0, 10000);
    release(Qt::Key_Space);
    EXPECT_TRUE(player().paused());
    const int paused = player().frameNumber();
    release(Qt::Key_Period);
    QTRY_COMPARE(player().frameNumber(), paused % 3 + 1);
    release(Qt::Key_Comma);
    EXPECT_EQ(player().frameNumber(), paused) << "one back is kept";
    QTRY_VERIFY(near(centreOf(*strip()),
                     QColor(test::FrameColours[std::size_t(paused - 1)][0],
                            test::FrameColours[std::size_t(paused - 1)][1],
                            test::FrameColours[std::size_t(paused - 1)][2]),
                     8));
    release(Qt::Key_Space);
    EXPECT_FALSE(player().paused());
    EXPECT_EQ(window.Show()->CurrentIndex, 1) << "the frame keys never change the slide";
}

TEST_F(ShowAnimation, ChangingTheSlideOrClosingStopsIt) {
    const std::vector<std::function<void()>> leave{[this] { release(Qt::Key_F6); },
                                                   [this] { release(Qt::Key_Left); },
                                                   [this] { release(Qt::Key_Escape); }};
    for (const auto& away : leave) {
        window.ShowFrom(paths, 30000, 1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(player().frameNumber() > 0, 10000);
        away();
        EXPECT_FALSE(player().animated());
        EXPECT_TRUE(window.Show()->CurrentIndex != 1 || !window.isVisible());
        window.close();
    }
}

TEST_F(ShowAnimation, ATimedShowMovesOnAfterItsDelayWhileTheSlidePlays) {
    window.PlayFrom(paths, 400, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(player().frameNumber() > 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.Show()->CurrentIndex, 2, 10000);
    EXPECT_FALSE(player().animated()) << "a still is on display";
}

} // namespace
} // namespace vistorn
