// The main window's viewer commands driven through its real toolbar, menu and zoom list,
// on a folder of real pictures.

#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// Four coloured quarters over a gradient: every scroll, zoom and crop changes what is shown.
imaging::Image picture(int width, int height) {
    // Three channels, one byte each, filled below.
    imaging::Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            // Left of the middle the channel is a ramp: at width 1200, x = 300 gives 300 * 200 /
            // 1200 = 50; the right half is a flat 220.
            p[0] = std::uint8_t(right ? 220 : x * 200 / width);
            p[1] = std::uint8_t(bottom ? 200 : y * 180 / height);
            // Six low bits of x XOR y add fine texture (0 to 63) so small shifts change pixels
            // too.
            p[2] = std::uint8_t((x ^ y) & 0x3f);
        }
    return image;
}

class ViewerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three sizes sorted by name; a.jpg, 1200 × 900, is the one shown first at index 0.
        imaging::saveImage(picture(1200, 900), pictures.file("a.jpg").toStdString());
        imaging::saveImage(picture(900, 600), pictures.file("b.png").toStdString());
        imaging::saveImage(picture(640, 480), pictures.file("c.jpg").toStdString());
        // Written after the pictures so the shipped Dir points at a folder that already holds
        // them.
        test::UseHomeWithShippedSettings(home, pictures.path());
    }

    // Starts a new main window on the folder and waits for its first image at full size.
    void startUp() {
        window.reset(); // one window at a time owns the settings
        // Several tests call startUp more than once, so the previous window is destroyed before
        // the next one is built.
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
        ASSERT_EQ(window->Group()->Files.size(), 3);
        ASSERT_EQ(window->Group()->CurrentIndex, 0);
        // Commands below act on the shown image, so they must not run before it is in place.
        test::WaitForFirstImage(*window);
    }
    widgets::ImageView* view() { return window->findChild<widgets::ImageView*>("CtrlImage"); }
    QWidget* viewport() { return view()->viewport(); }
    QToolButton* button(const char* name) {
        auto* found = window->findChild<QToolButton*>(QString::fromLatin1(name));
        // A missing button fails the check with its name but is still returned as null.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* action(const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    QComboBox* zoomList() { return window->findChild<QComboBox*>("DZoom"); }
    // A real mouse click, so a checkable button toggles as it would for the user.
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        // Two moves, so the view gets motion events between press and release, as in a real drag.
        QTest::mouseMove(viewport(), (from + to) / 2);
        QTest::mouseMove(viewport(), to);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    }
    // Replaces the zoom list's text as typed keys do.
    void typeZoom(const QString& text) {
        QLineEdit* edit = zoomList()->lineEdit();
        edit->setFocus();
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    test::TempFolder home;
    test::TempFolder pictures;
    // Any dialog the tests do not expect is answered with Cancel.
    test::RecordingPrompter prompter{QMessageBox::Cancel};
    std::unique_ptr<TDMain> window;
};

TEST_F(ViewerCommandsTest, TheHandScrollsTheZoomedImageByTheDrag) {
    startUp();
    // At 400 % the 1200 × 900 image becomes 4800 × 3600, which gives the scroll ranges of over
    // 1000 checked below.
    typeZoom("400");
    ASSERT_DOUBLE_EQ(view()->zoom(), 400.0);
    click("BSelHand");
    ASSERT_TRUE(button("BSelHand")->isChecked());
    EXPECT_EQ(view()->mouseMode(), widgets::ImageView::MouseMode::Hand);

    QScrollBar* across = view()->horizontalScrollBar();
    QScrollBar* down = view()->verticalScrollBar();
    ASSERT_GT(across->maximum(), 1000);
    ASSERT_GT(down->maximum(), 1000);
    // Starting mid-range keeps every drag below clear of both ends, so no scroll value is clamped.
    across->setValue(across->maximum() / 2);
    down->setValue(down->maximum() / 2);

    const QPoint centre = viewport()->rect().center();
    const QPoint moves[] = {{-150, -90}, {120, 70}, {-40, 110}};
    for (const QPoint moved : moves) {
        SCOPED_TRACE(testing::Message() << moved.x() << "," << moved.y());
        const QPoint before(across->value(), down->value());
        drag(centre, centre + moved);
        // The image follows the mouse: the scroll position moves against it.
        EXPECT_EQ(across->value(), before.x() - moved.x());
        EXPECT_EQ(down->value(), before.y() - moved.y());
    }
    // Scrolling with the hand leaves the zoom unchanged.
    EXPECT_DOUBLE_EQ(view()->zoom(), 400.0);
}

TEST_F(ViewerCommandsTest, AZoomBoxZoomsAndTheListFollowsOnlyAfterTheSelectionTimer) {
    startUp();
    click("BSelZoom");
    ASSERT_EQ(view()->mouseMode(), widgets::ImageView::MouseMode::ZoomBox);
    const double before = view()->zoom();
    const QString oldText = zoomList()->currentText();
    EXPECT_EQ(oldText, QString::number(qRound(before)));

    // A box a quarter of the view's width around its centre fills the view about four-fold.
    const QSize area = viewport()->size();
    // A quarter of each side: for an 800 × 600 viewport the box is 200 × 150, and min(800 / 200,
    // 600 / 150) = 4 times the old zoom; integer division and rounding account for the 3 %
    // tolerance.
    const QSize box(area.width() / 4, area.height() / 4);
    const QPoint from = viewport()->rect().center() - QPoint(box.width() / 2, box.height() / 2);
    drag(from, from + QPoint(box.width() - 1, box.height() - 1));
    const double expected =
        before * std::min(double(area.width()) / box.width(), double(area.height()) / box.height());
    EXPECT_NEAR(view()->zoom(), expected, expected * 0.03);

    // Right after the drag the list still shows the old zoom and the selection timer is running.
    EXPECT_EQ(zoomList()->currentText(), oldText); // the list waits for the timer
    EXPECT_TRUE(window->findChild<QTimer*>("CtrlSelTimer")->isActive());
    const QString newText = QString::number(qRound(view()->zoom()));
    ASSERT_NE(newText, oldText);
    // The new zoom shows in the list once that timer has fired.
    QTRY_COMPARE_WITH_TIMEOUT(zoomList()->currentText(), newText, 3000);
    // Showing the zoom in the list applies nothing: the exact zoom of the box stays.
    EXPECT_NEAR(view()->zoom(), expected, expected * 0.03);
}

TEST_F(ViewerCommandsTest, OnlyTheSelectionModeEnablesCrop) {
    startUp();
    struct Case {
        const char* pressed;
        bool cropEnabled;
    } cases[] = {
        {"BSelRect", true}, {"BSelHand", false}, {"BSelRect", true}, {"BSelZoom", false},
        {"BSelRect", true}, {"BSelRect", false}, // the second press lets it up
    };
    EXPECT_FALSE(button("BCrop")->isEnabled());
    for (const Case& c : cases) {
        click(c.pressed);
        EXPECT_EQ(button("BCrop")->isEnabled(), c.cropEnabled) << "after " << c.pressed;
        // Counts the mode buttons held down: pressing one lets the others up.
        int down = 0;
        for (const char* mode : {"BSelHand", "BSelZoom", "BSelRect"})
            down += button(mode)->isChecked();
        EXPECT_LE(down, 1) << "after " << c.pressed;
    }
}

TEST_F(ViewerCommandsTest, CropKeepsTheDraggedRectangle) {
    startUp();
    typeZoom("100");
    ASSERT_DOUBLE_EQ(view()->zoom(), 100.0);
    // Selection mode, the only one in which crop is enabled.
    click("BSelRect");
    // At 100 % a viewport pixel is an image pixel: a 300 x 200 drag takes that many.
    const QPoint from = viewport()->rect().center() - QPoint(150, 100);
    drag(from, from + QPoint(300, 200));
    const QRect selected = view()->selection();
    EXPECT_EQ(selected.size(), QSize(300, 200));

    click("BCrop");
    // The picture held by the viewer takes the selection's size.
    EXPECT_EQ(window->Viewer()->Picture().width(), selected.width());
    EXPECT_EQ(window->Viewer()->Picture().height(), selected.height());
    EXPECT_EQ(view()->imageSize(), selected.size());
    EXPECT_TRUE(window->Viewer()->Modified());
    // After the crop the viewer is modified and no longer reports its content as kept, and no
    // dialog was raised.
    EXPECT_FALSE(window->Viewer()->ContentKept());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(ViewerCommandsTest, TypedZoomsApplyAndUnreadableOnesGiveOneHundred) {
    startUp();
    struct Case {
        const char* typed;
        double zoom;
    } cases[] = {{"250", 250.0}, {"12.5", 100.0}, {"33", 33.0}, {"abc", 100.0}, {"800", 800.0}};
    for (const Case& c : cases) {
        typeZoom(QString::fromLatin1(c.typed));
        // The list keeps the text as typed, even where the zoom fell back to 100.
        EXPECT_EQ(zoomList()->currentText(), QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(view()->zoom(), c.zoom) << "typed " << c.typed;
        // Any typed zoom, readable or not, turns the fit-to-window mode off; typing Fit turns it
        // on again.
        EXPECT_FALSE(view()->autoFit()) << "typed " << c.typed;
    }
    typeZoom("Fit");
    EXPECT_TRUE(view()->autoFit());
}

TEST_F(ViewerCommandsTest, NextAndPreviousWrapAroundTheFolder) {
    startUp();
    struct Case {
        const char* pressed;
        int shown;
    } cases[] = {{"BPrev", 2}, {"BNext", 0}, {"BNext", 1}, {"BNext", 2}, {"BNext", 0}};
    for (const Case& c : cases) {
        click(c.pressed);
        EXPECT_EQ(window->Group()->CurrentIndex, c.shown) << "after " << c.pressed;
        EXPECT_EQ(window->Viewer()->FileName, window->Group()->Files.value(c.shown));
        // Each step waits until an image is shown before the next click.
        QTRY_VERIFY_WITH_TIMEOUT(!view()->image().isNull(), 5000);
    }
    // The first image, in full; its decode may still be on its way from the pool.
    QTRY_COMPARE_WITH_TIMEOUT(view()->imageSize(), QSize(1200, 900), 5000);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(ViewerCommandsTest, MovingOnFromAnEditAsksAndFollowsTheAnswer) {
    struct Case {
        QMessageBox::StandardButton answer;
        int shown;          // the image shown afterwards
        bool editKept;      // the edit is still on screen
        bool fileRewritten; // a.jpg was saved with the edit
    } cases[] = {
        {QMessageBox::Cancel, 0, true, false},
        {QMessageBox::No, 1, false, false},
        {QMessageBox::Yes, 1, false, true},
    };
    const QByteArray original = pictures.read("a.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The Yes case rewrites a.jpg, so every case starts from the original bytes and a new
        // window.
        pictures.write("a.jpg", original);
        startUp();
        // The cases rely on policy 0, under which moving on from an edit asks.
        ASSERT_EQ(window->SavePolicy(), 0);
        click("BBrighten");
        ASSERT_TRUE(window->Viewer()->Modified());
        const QImage edited = view()->image();
        prompter.answer.button = c.answer;
        // Cleared so that only the prompt raised by BNext is counted.
        prompter.clear();
        click("BNext");

        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts()[0].buttons,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Cancel stays on the edited image; No and Yes both move to index 1.
        EXPECT_EQ(window->Group()->CurrentIndex, c.shown);
        EXPECT_EQ(window->Viewer()->Modified(), c.editKept);
        if (c.editKept) {
            EXPECT_EQ(window->Viewer()->FileName, pictures.file("a.jpg"));
            EXPECT_EQ(view()->image(), edited);
        }
        // Only Yes writes the edit into a.jpg.
        EXPECT_EQ(pictures.read("a.jpg") != original, c.fileRewritten);
    }
}

TEST_F(ViewerCommandsTest, ThePlayButtonAndTheMenuItemStayInStep) {
    startUp();
    QAction* play = action("MPlay");
    ASSERT_TRUE(play->isEnabled());
    click("BPlay");
    EXPECT_TRUE(button("BPlay")->isChecked());
    EXPECT_TRUE(play->isChecked());
    // The menu item and the button follow each other whichever one is used.
    play->trigger();
    EXPECT_FALSE(play->isChecked());
    EXPECT_FALSE(button("BPlay")->isChecked());
    play->trigger();
    EXPECT_TRUE(button("BPlay")->isChecked());
    click("BPlay");
    EXPECT_FALSE(play->isChecked());
}

TEST_F(ViewerCommandsTest, AnUnreadableSaveQualityGivesTheDefaultLevel) {
    QByteArray settings = home.read("app.inf");
    // Renames the shipped key so the unreadable value appended after it is the one the window
    // reads.
    settings.replace("ImageSaveQuality=", "ImageSaveQualityOld=");
    home.write("app.inf", settings + "ImageSaveQuality=best\r\n");
    startUp();
    click("BBrighten");
    ASSERT_TRUE(window->Viewer()->Modified());
    action("MSaveImage")->trigger();
    // Saving clears the modified flag.
    EXPECT_FALSE(window->Viewer()->Modified());
    // Initialised to values the call must overwrite, so the check shows what it reported.
    int quality = 0, smoothing = -1;
    window->Viewer()->GetJpegOptions(quality, smoothing);
    // The quality that an unreadable ImageSaveQuality falls back to.
    EXPECT_EQ(quality, 84);
}

// With no image to step to, a slide show waits quietly instead of ticking without pause.
TEST_F(ViewerCommandsTest, PlayInAFolderWithoutImagesStartsNoTimer) {
    for (const char* name : {"a.jpg", "b.png", "c.jpg"})
        QFile::remove(pictures.file(name));
    // startUp is not used here: it asserts three files and waits for a first image.
    window = std::make_unique<TDMain>();
    test::StartUp(*window);
    ASSERT_TRUE(window->Group()->Files.isEmpty());
    const auto anyTimerRuns = [this] {
        // Looks at every timer owned by the group.
        const auto timers = window->Group()->findChildren<QTimer*>();
        return std::any_of(timers.begin(), timers.end(),
                           [](const QTimer* timer) { return timer->isActive(); });
    };
    // Start-up may leave timers running for a while; the check waits for all of them to stop
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(!anyTimerRuns(), 3000);
    click("BPlay");
    // Play pops back up when there is nothing to show.
    EXPECT_FALSE(button("BPlay")->isChecked()); // the button shows that no show runs
    EXPECT_FALSE(action("MPlay")->isChecked());
    // Runs any posted events so a timer started through the event loop would be active by the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(anyTimerRuns());
}

} // namespace

TEST_F(ViewerCommandsTest, UndoingEveryEditLeavesNothingToAskOrWriteWhenMovingOn) {
    const QByteArray original = pictures.read("a.jpg");
    startUp();
    window->activateWindow();
    // The Ctrl+Z and Ctrl+Y shortcuts below only reach an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QAction* undo = action("MUndo");
    QAction* redo = action("MRedo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    const QImage loaded = view()->image();

    click("BBrighten");
    click("BRotateRight");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    // Two undos take back both edits, leaving the loaded image and no modified flag.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(window->Viewer()->Modified());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(view()->image(), loaded);

    // Redo by either key, then back again.
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    // Ctrl+Y and Ctrl+Shift+Z each redo one edit, bringing both back and leaving nothing to redo.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // The rotation reads 270 again once both edits are redone.
    EXPECT_EQ(window->Viewer()->Rotation(), 270);
    EXPECT_FALSE(redo->isEnabled());
    undo->trigger();
    // Undone through the menu action this time, back to the loaded image.
    undo->trigger();
    EXPECT_FALSE(window->Viewer()->Modified());

    prompter.clear();
    click("BNext");
    // An image whose edits were all undone raises no question on moving on.
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_EQ(window->Group()->CurrentIndex, 1);
    // Nothing was written to a.jpg.
    EXPECT_EQ(pictures.read("a.jpg"), original);
    // Redo stays disabled on the next image, whose history is empty.
    EXPECT_FALSE(redo->isEnabled()); // another picture, another history
}
