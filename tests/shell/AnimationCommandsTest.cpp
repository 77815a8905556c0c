// The main window with an animated file on screen: the Show menu's pause and frame steps, the
// status bar's frame number, and Save Image As writing the frame shown and saying so.
#include "AnimationTestFiles.h"
#include "ImageFixtures.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "convert/TDConvertImage.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "shell/TDMain.h"
#include "show/KvImageShow.h"
#include "show/TDShowFull.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// Two files are written: an animated a.gif and a still b.png. a.gif sorts first, so the window
// opens on it and the animation plays.
class AnimationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        // Save Image As asks this hook for a path instead of showing a file dialog, and gets
        // whatever `chosen` holds. TearDown clears the hook.
        TDConvertImage::AskSaveFile = [this](QWidget*, const QString&, const QString&,
                                             const QString&) { return chosen; };
        test::WriteBytes(pictures.file("a.gif"), test::ColourGif(64, 48, {3, 3, 3}, 0));
        test::WriteQuadrantPicture(pictures.file("b.png"), 64, 48);
        test::UseHomeWithShippedSettings(home, pictures.path());
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
        ASSERT_EQ(window->Group()->CurrentFile, pictures.file("a.gif"));
        // Frame numbers start at 1, so a number above 0 means the player has begun. Decoding can
        // take up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(player().frameNumber() > 0, 10000);
    }
    void TearDown() override {
        // Waiting on the global pool first means no background task is still running when the
        // window and the temp folders go away.
        QThreadPool::globalInstance()->waitForDone();
        window.reset();
        TDConvertImage::AskSaveFile = {};
    }
    QAction* item(const char* name) { return window->findChild<QAction*>(name); }
    QString frameNote() { return window->findChild<QLabel*>("LFrameNote")->text(); }
    widgets::AnimationPlayer& player() { return window->Viewer()->Animation(); }

    test::TempFolder home;
    test::TempFolder pictures;
    QString chosen;
    test::RecordingPrompter prompter{QMessageBox::Yes};
    std::unique_ptr<TDMain> window;
};

TEST_F(AnimationCommands, TheShowMenuHasPauseAndFrameStepsAfterTheSlides) {
    // The Show menu is reached as the first object associated with the MPlay action. If there is
    // none, the list is empty and the size check fails.
    const QList<QAction*> show =
        item("MPlay")->associatedObjects().isEmpty()
            ? QList<QAction*>()
            : qobject_cast<QMenu*>(item("MPlay")->associatedObjects()[0])->actions();
    // Items 0 to 2 are the slide items, 3 is a separator, and 4 to 6 are pause, next frame and
    // previous frame.
    ASSERT_GE(show.size(), 7); // the image information and the sort orders come after them
    EXPECT_TRUE(show[3]->isSeparator());
    const struct {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    } expected[] = {{"MPauseAnimation", "P&ause Animation", QKeySequence(Qt::Key_Space)},
                    {"MNextFrame", "Next &Frame", QKeySequence(Qt::Key_Period)},
                    {"MPrevFrame", "Pre&vious Frame", QKeySequence(Qt::Key_Comma)}};
    for (int i = 0; i < 3; ++i) {
        QAction* action = show[4 + i];
        EXPECT_EQ(action->objectName(), expected[i].name);
        EXPECT_EQ(action->text(), expected[i].caption);
        EXPECT_EQ(action->shortcut(), expected[i].shortcut);
        EXPECT_TRUE(action->isEnabled()) << expected[i].name << " with an animation shown";
    }
    EXPECT_TRUE(item("MPauseAnimation")->isCheckable());
}

TEST_F(AnimationCommands, PauseAndStepsActOnTheViewerAndTheStatusBarFollows) {
    item("MPauseAnimation")->trigger();
    EXPECT_TRUE(player().paused());
    const int paused = player().frameNumber();
    EXPECT_EQ(frameNote(), QStringLiteral("frame %1 of 3").arg(paused));
    item("MNextFrame")->trigger();
    // Stepping forward wraps after the last of the three frames: from frame 3, paused % 3 + 1
    // gives 1; from frame 2 it gives 3.
    QTRY_COMPARE(player().frameNumber(), paused % 3 + 1);
    EXPECT_EQ(frameNote(), QStringLiteral("frame %1 of 3").arg(paused % 3 + 1));
    item("MPrevFrame")->trigger();
    EXPECT_EQ(player().frameNumber(), paused);
    item("MPauseAnimation")->trigger();
    EXPECT_FALSE(player().paused());
    EXPECT_FALSE(item("MPauseAnimation")->isChecked());
    // A step while playing pauses, and the menu item shows it.
    item("MNextFrame")->trigger();
    EXPECT_TRUE(item("MPauseAnimation")->isChecked());

    // A still: nothing to pause or step, no frame number.
    window->Group()->SelectImage(window->findChild<widgets::ThumbStrip*>("CtrlThumbs"), 1);
    ASSERT_EQ(window->Group()->CurrentFile, pictures.file("b.png"));
    for (const char* name : {"MPauseAnimation", "MNextFrame", "MPrevFrame"})
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    EXPECT_FALSE(item("MPauseAnimation")->isChecked());
    EXPECT_EQ(frameNote(), QString());
}

TEST_F(AnimationCommands, SaveImageAsWritesTheFrameShownAndSaysSo) {
    item("MPauseAnimation")->trigger();
    // Each step is confirmed before the next one, so the loop stops exactly on frame 2 and does
    // not skip past it.
    while (player().frameNumber() != 2) {
        const int before = player().frameNumber();
        item("MNextFrame")->trigger();
        QTRY_VERIFY(player().frameNumber() != before);
    }
    chosen = pictures.file("frame");
    auto* saveAs = window->findChild<TDConvertImage*>("DConvertImage");
    // A zero-delay shot runs inside the Save Image As dialog's modal loop once trigger() opens it:
    // it picks BMP and presses Save. Without it, trigger() would block.
    QTimer::singleShot(0, saveAs, [saveAs] {
        saveAs->CmbFormat->setCurrentText("BMP");
        saveAs->BSave->click();
    });
    item("MSaveImageAs")->trigger();
    // The chosen path "frame" has no extension, so the BMP format gives the written file its .bmp.
    const imaging::Image written = imaging::loadImage(pictures.file("frame.bmp").toStdString());
    ASSERT_FALSE(written.empty());
    const std::uint8_t* pixel = written.pixel(10, 10);
    // Frame 2 is index 1 in FrameColours, so the pixel must carry the second frame's colour.
    EXPECT_EQ((std::array<std::uint8_t, 3>{pixel[0], pixel[1], pixel[2]}), test::FrameColours[1]);
    EXPECT_TRUE(prompter.texts().contains("Only the frame shown (frame 2 of 3) is saved."))
        << prompter.texts().join("|").toStdString();
}

// Going full screen stops the main viewer's timer and freezes its frame, while the show's own
// player advances. Closing the show restarts the viewer's timer.
TEST_F(AnimationCommands, TheViewerPlaysNothingBehindTheFullScreenShow) {
    ASSERT_TRUE(player().timerRunning());
    window->findChild<QToolButton*>("BFullScreen")->click();
    QTRY_VERIFY(window->ShowFull()->isVisible());
    EXPECT_FALSE(player().timerRunning());
    const int covered = player().frameNumber();
    // The show's own player goes on meanwhile.
    widgets::AnimationPlayer& slide = window->ShowFull()->Show()->Animation();
    QTRY_VERIFY_WITH_TIMEOUT(slide.frameNumber() > 1, 10000);
    EXPECT_EQ(player().frameNumber(), covered);

    window->ShowFull()->close();
    QTRY_VERIFY(player().timerRunning());
}

} // namespace
