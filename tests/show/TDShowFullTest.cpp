// The full-screen window: it covers the screen, takes its keys when they are let go, and
// closes on Esc, F11 or a click, stopping a timed show.
#include "ShowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

namespace vistorn {
namespace {

using namespace showtest;

// Each test runs over the fixture's three slides, red, green and blue, and starts at index 1
// (green) unless it passes another index.
struct FullScreen : ::testing::Test {
    // Both modes are given the same 30000 delay; timed only chooses between PlayFrom and ShowFrom.
    void start(bool timed, int index = 1) {
        if (timed)
            window.PlayFrom(slides.paths, 30000, index);
        else
            window.ShowFrom(slides.paths, 30000, index);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    widgets::ThumbStrip* strip() {
        return window.findChild<widgets::ThumbStrip*>(QStringLiteral("CtrlSlidesShow"));
    }
    // The show's current index, from 0 to 2 here, which the tests compare after each key.
    int shown() { return window.Show()->CurrentIndex; }

    Slides slides;
    TDShowFull window;
};

TEST_F(FullScreen, CoversTheScreenAndShowsTheStartImageFittedWithTheStripFocused) {
    start(false);
    const QRect screen = window.screen()->geometry();
    EXPECT_EQ(window.geometry(), screen);
    EXPECT_TRUE(window.isModal());
    EXPECT_EQ(window.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    // The strip spans the screen less 2 pixels at the top, bottom and right.
    EXPECT_EQ(strip()->geometry(), QRect(0, 2, screen.width() - 2, screen.height() - 4));
    // Focus can arrive after the window is exposed, so the check is polled instead of made once.
    QTRY_VERIFY_WITH_TIMEOUT(strip()->hasFocus(), 5000);
    // Drawing can lag behind the index, so the test waits until green, slide 1, appears in the
    // strip's centre.
    QTRY_VERIFY_WITH_TIMEOUT(near(centreOf(*strip()), kGreen), 10000);
}

TEST_F(FullScreen, KeysStepWhenLetGoWhateverModifiersAreHeld) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Forward keys go from 1 to 2, backward keys from 1 to 0, and Space, Down and Return leave
        // 1 in place.
        int expected; // from slide 1 of 3
    };
    const Case cases[] = {
        {Qt::Key_F6, Qt::NoModifier, 2},       {Qt::Key_Right, Qt::NoModifier, 2},
        {Qt::Key_F5, Qt::NoModifier, 0},       {Qt::Key_Left, Qt::NoModifier, 0},
        {Qt::Key_Right, Qt::ShiftModifier, 2}, {Qt::Key_Left, Qt::ControlModifier, 0},
        {Qt::Key_F6, Qt::AltModifier, 2},      {Qt::Key_Space, Qt::NoModifier, 1},
        {Qt::Key_Down, Qt::NoModifier, 1},     {Qt::Key_Return, Qt::NoModifier, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.modifiers);
        // Restarting for each case puts every case back at index 1, whatever the case before it
        // did.
        start(false);
        QTest::keyPress(strip(), c.key, c.modifiers);
        // The press alone must not move the show; only the release below does.
        EXPECT_EQ(shown(), 1); // nothing yet: keys act when let go
        QTest::keyRelease(strip(), c.key, c.modifiers);
        EXPECT_EQ(shown(), c.expected);
        EXPECT_TRUE(window.isVisible());
    }
}

// From index 1, F6 goes to 2 and then wraps to 0; Left from 0 wraps back to 2, which is blue.
TEST_F(FullScreen, F6TwiceFromTheMiddleWrapsToTheFirstAndLeftThenShowsTheLast) {
    start(false);
    QTest::keyClick(strip(), Qt::Key_F6);
    QTest::keyClick(strip(), Qt::Key_F6);
    EXPECT_EQ(shown(), 0);
    QTest::keyClick(strip(), Qt::Key_Left);
    EXPECT_EQ(shown(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(near(centreOf(*strip()), kBlue), 10000);
}

TEST_F(FullScreen, EscF11OrAClickCloseAtOnceAndStopATimedShow) {
    const auto esc = [this] { QTest::keyClick(strip(), Qt::Key_Escape); };
    const auto f11 = [this] { QTest::keyClick(strip(), Qt::Key_F11); };
    const auto click = [this] { QTest::mouseClick(strip()->viewport(), Qt::LeftButton); };
    for (const auto& way :
         {std::function<void()>(esc), std::function<void()>(f11), std::function<void()>(click)}) {
        // Three ways to close times two modes make six runs, and each run must hide the window and
        // leave nothing playing.
        for (const bool timed : {false, true}) {
            start(timed);
            // PlayFrom starts the show playing and ShowFrom does not.
            EXPECT_EQ(window.Show()->Playing(), timed);
            way();
            EXPECT_FALSE(window.isVisible());
            EXPECT_FALSE(window.Show()->Playing());
        }
    }
}

TEST_F(FullScreen, AKeyLetGoThatWentDownElsewhereDoesNothing) {
    // The F11 that opened the show is let go over it: the show stays.
    start(false);
    // A release with no matching press on the strip, whether it is F11 or an arrow key, must
    // neither close the show nor step it.
    QTest::keyRelease(strip(), Qt::Key_F11);
    QTest::keyRelease(strip(), Qt::Key_Right);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(shown(), 1);
}

// A held key repeats as release and press pairs; the show steps once, when it is let go.
TEST_F(FullScreen, AHeldKeyStepsOnceWhateverItRepeats) {
    for (const Qt::Key key : {Qt::Key_F6, Qt::Key_Right, Qt::Key_Left}) {
        SCOPED_TRACE(key);
        start(false);
        QTest::keyPress(strip(), key);
        for (int i = 0; i < 5; ++i) {
            // The final true marks the event as auto-repeat, as a held key sends it.
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(strip(), &release);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(strip(), &press);
        }
        EXPECT_EQ(shown(), 1);
        QTest::keyRelease(strip(), key);
        // Only the real release at the end steps the show: Left goes to 0, and F6 and Right go to
        // 2.
        EXPECT_EQ(shown(), key == Qt::Key_Left ? 0 : 2);
    }
}

TEST_F(FullScreen, AnEmptyFolderShowsTheBackgroundAndOnlyEscDoesAnything) {
    // An empty list with start index -1: no key may pick an image, and the strip's centre stays
    // black.
    window.ShowFrom({}, 30000, -1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_Left, Qt::Key_Right}) {
        QTest::keyClick(strip(), key);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(strip()->displayedIndex(), -1);
    }
    EXPECT_EQ(centreOf(*strip()), QColor(Qt::black));
    QTest::keyClick(strip(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FullScreen, ASecondStartBeginsAgainFromTheGivenImage) {
    start(false, 0);
    QTest::keyClick(strip(), Qt::Key_Right);
    QTest::keyClick(strip(), Qt::Key_Escape);
    start(false, 2);
    EXPECT_EQ(shown(), 2);
    // A count of 3 rather than 6 means the second start's list replaces the first one's instead of
    // adding to it.
    EXPECT_EQ(strip()->count(), 3);
}

} // namespace
} // namespace vistorn
