// The viewer playing an animated file: each frame becomes the picture on screen without
// disturbing the view, and an edit or another file stops the animation.
#include "AnimationTestFiles.h"
#include "ImageFixtures.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// Each test gets a 200×150 form holding the view and three edit buttons, a viewer bound to them,
// and a three-frame 64×48 GIF on disk; framesShown counts the player's frameShown signals so tests
// can wait for playback to move on.
class KvImageEnAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.resize(200, 150);
        view->resize(200, 150);
        // The buttons are named and parented before BindControls, which looks controls up on the
        // form by name with the "B" prefix, as in "BFlipHoriz".
        for (const char* name : {"BRotateRight", "BFlipHoriz", "BEqualize"})
            (new QToolButton(&form))->setObjectName(name);
        viewer.BindControls(&form, "", "B", "M");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The form is the connection's context, so the counting lambda is disconnected when the
        // form is destroyed.
        QObject::connect(&viewer.Animation(), &widgets::AnimationPlayer::frameShown, &form,
                         [this] { ++framesShown; });
        animated = folder.file("colours.gif");
        // Only written here; each test loads it itself.
        test::WriteBytes(animated, test::ColourGif(64, 48, {3, 3, 3}, 0));
    }
    // The colour of the frame on screen, as the file stores it.
    static imaging::testing::Rgb colourOf(int frameNumber) {
        // Frame numbers start at 1, so frame 1 reads FrameColours[0].
        return test::FrameColours[std::size_t(frameNumber - 1)];
    }
    static imaging::testing::Rgb pixel(const imaging::Image& picture, int x, int y) {
        // Reads the first three channels, which suits the RGBA frames as well.
        const std::uint8_t* p = picture.pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    void waitForFrames(int more) {
        // The target counts from now, so waitForFrames(2) waits for two more frames whatever came
        // before; QTRY keeps processing events and fails after 10 seconds.
        const int target = framesShown + more;
        QTRY_VERIFY_WITH_TIMEOUT(framesShown >= target, 10000);
    }

    test::TempFolder folder;
    QWidget form;
    // Owned by form through its parent; declared after form and before viewer, which is built from
    // it.
    widgets::ImageView* view = new widgets::ImageView(&form);
    KvImageEn viewer{view};
    QString animated;
    int framesShown = 0;
};

TEST_F(KvImageEnAnimationTest, EachFrameBecomesThePictureAndTheStatusNamesIt) {
    viewer.Load(animated);
    // Waiting for two frames means playback has advanced before the frame number is read.
    waitForFrames(2);
    ASSERT_TRUE(viewer.Animation().animated());
    const int number = viewer.Animation().frameNumber();
    EXPECT_EQ(viewer.FrameNote(), QStringLiteral("frame %1 of 3").arg(number));
    const imaging::Image& picture = viewer.Picture();
    EXPECT_EQ(picture.channels(), 4) << "the frame as decoded, RGBA";
    EXPECT_EQ(pixel(picture, 10, 10), colourOf(number));
    const QColor onScreen = view->image().pixelColor(10, 10);
    EXPECT_EQ(onScreen.red(), colourOf(number)[0]);
    EXPECT_EQ(onScreen.green(), colourOf(number)[1]);
}

TEST_F(KvImageEnAnimationTest, FramesKeepZoomScrollFitAndSelection) {
    viewer.Load(animated);
    waitForFrames(1);
    // Set only after a frame is on screen, so the later frames are what must leave zoom, scroll
    // and selection alone.
    view->setZoom(800);
    view->horizontalScrollBar()->setValue(70);
    view->verticalScrollBar()->setValue(40);
    view->setMouseMode(widgets::ImageView::MouseMode::Select);
    view->setSelection(QRect(5, 6, 20, 10));
    waitForFrames(4);
    EXPECT_DOUBLE_EQ(view->zoom(), 800.0);
    EXPECT_FALSE(view->autoFit());
    EXPECT_EQ(view->horizontalScrollBar()->value(), 70);
    EXPECT_EQ(view->verticalScrollBar()->value(), 40);
    EXPECT_EQ(view->selection(), QRect(5, 6, 20, 10));
    view->setAutoFit(true);
    // Read once auto-fit is on; frames of the same size must keep this fitted zoom.
    const double fitted = view->zoom();
    waitForFrames(3);
    EXPECT_TRUE(view->autoFit());
    EXPECT_DOUBLE_EQ(view->zoom(), fitted);
}

TEST_F(KvImageEnAnimationTest, AnEditStopsOnTheFrameShownAndEditsThatFrame) {
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"flip", [this] { form.findChild<QToolButton*>("BFlipHoriz")->click(); }},
        {"rotate", [this] { form.findChild<QToolButton*>("BRotateRight")->click(); }},
        {"brighten", [this] { viewer.ApplyGamma(1.2); }},
        {"free rotation", [this] { viewer.RotateBy(900); }},
        {"resample", [this] { viewer.Resample(32, 24, false, "N"); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        viewer.Load(animated);
        waitForFrames(2);
        // Read just before the edit, as the frame stopped on is the one edited.
        const int number = viewer.Animation().frameNumber();
        edit();
        EXPECT_FALSE(viewer.Animation().animated());
        EXPECT_TRUE(viewer.FrameNote().isEmpty());
        EXPECT_TRUE(viewer.Modified());
        const imaging::Image& picture = viewer.Picture();
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(picture.channels(), 4);
        if (std::string(name) != "brighten") { // solid primaries stay as they are
            EXPECT_EQ(pixel(picture, 3, 3), colourOf(number));
        }
        const int before = framesShown;
        // Any frame still due would raise framesShown during this round of events.
        QCoreApplication::processEvents();
        EXPECT_EQ(framesShown, before) << "stopped";
    }
}

TEST_F(KvImageEnAnimationTest, LoadingAnotherFileOrBlankingStopsTheAnimation) {
    const QString still = folder.file("still.png");
    test::WriteQuadrantPicture(still, 40, 30);
    const std::vector<std::function<void()>> leave{[&] { viewer.Load(still); },
                                                   [&] { viewer.Blank(); }};
    for (const auto& away : leave) {
        viewer.Load(animated);
        waitForFrames(2);
        away();
        EXPECT_FALSE(viewer.Animation().animated());
        EXPECT_TRUE(viewer.FrameNote().isEmpty());
        const int before = framesShown;
        // Ten short rounds of 5 ms give a timer still running the chance to show a frame.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(framesShown, before);
    }
    EXPECT_FALSE(viewer.Animation().animated()) << "a still plays nothing";
}

} // namespace
