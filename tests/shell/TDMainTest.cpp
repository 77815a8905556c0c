/*
 * Drives the real main window through start-up, its two-step close, damaged or missing settings
 * and its file commands, checking what lands on screen and in the settings file. Each test builds
 * its own window over a temporary home folder, which holds app.inf, and a temporary picture
 * folder. The settings file is written or edited before the window is built and read back after
 * closeFully, so a test sees both what start-up took from it and what the close stored. The
 * recording prompter stands in for every message box: tests set its answer before the click that
 * asks, then inspect what was asked.
 */
#include "shell/TDMain.h"

#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "settings/KvApplication.h"
#include "show/KvImageShow.h"
#include "show/TDShowFull.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

class TDMainTest : public ::testing::Test {
protected:
    // Every TDMain built in a test reads and writes app.inf under this home folder. The pictures
    // are written b before a, and a text file is added, so a group that lists ["a.png", "b.jpg"]
    // shows both the sorting by name and that non-images are left out.
    void SetUp() override {
        SetAppDir(home.path());
        pictures.write("b.jpg", "x");
        pictures.write("a.png", "x");
        pictures.write("notes.txt", "x");
    }

    // The shipped settings with "Dir" pointing at the test's picture folder.
    void writeShippedSettings(const QByteArray& extra = {}) {
        // The extra bytes are appended to the shipped settings, so a key given there appears after
        // the shipped copy of the same key.
        test::UseHomeWithShippedSettings(home, pictures.path(), extra);
    }
    // Asks to close twice as the window's close box would: refused, then allowed after the timer.
    void closeFully(TDMain& window) {
        window.close();
        // QTRY keeps the event loop running while it polls, which the delayed second close needs
        // in order to happen at all.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    }
    // Used after the window has closed, so the value read is the one the close stored.
    QString setting(const char* key) {
        KvApplication settings(nullptr);
        return settings.GetValue(QString::fromLatin1(key));
    }

    test::TempFolder home;
    test::TempFolder pictures;
    // Keeps every message box the window raised; an empty prompts() list proves no dialog
    // appeared.
    test::RecordingPrompter prompter;
};

TEST_F(TDMainTest, StartUpRestoresPanesAndGeometryAndOpensTheStoredFolder) {
    writeShippedSettings();
    TDMain window;
    test::StartUp(window);
    EXPECT_EQ(window.CurrentFolder(), pictures.path());
    // The tree reports its path without the trailing slash that pictures.path() carries.
    EXPECT_EQ(window.findChild<widgets::FolderTree*>("CtrlDir")->selectedPath() + "/",
              pictures.path());
    EXPECT_EQ(window.findChild<QWidget*>("PnlNav")->width(), 304);
    EXPECT_EQ(window.findChild<QWidget*>("PnlDir")->height(), 234);
    EXPECT_EQ(window.frameGeometry(), QRect(4, 4, 997, 745));
    ASSERT_NE(window.Group(), nullptr);
    // a.png comes first by name, so it is the current image at index 0.
    EXPECT_EQ(window.Group()->Names, QStringList({"a.png", "b.jpg"}));
    EXPECT_EQ(window.Group()->CurrentIndex, 0);
    // The shipped delay is given in seconds and held in milliseconds; the damaged-file test below
    // traces Delay=10 to 10000.
    EXPECT_EQ(window.Group()->SlideDelay, 5000);
    EXPECT_EQ(window.windowTitle(), TDMain::Caption());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(TDMainTest, TheFirstCloseIsRefusedWithTheBannerAndTheSecondStoresTheNewLayout) {
    writeShippedSettings();
    TDMain window;
    test::StartUp(window);
    window.setGeometry(30, 40, 1100, 700);
    // Lets the resize reach the window before the frame, decorations included, is read; the stored
    // WindowLeft/Top/Width/Height must equal this frame.
    QTest::qWait(20);
    const QRect frame = window.frameGeometry();
    window.findChild<QSplitter*>("CtrlSplitMain")->setSizes({250, 800});
    QTest::qWait(20);

    // The first close only starts the shutdown: it releases the group and shows the closing
    // caption.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), TDMain::ClosingCaption());
    EXPECT_EQ(window.Group(), nullptr);
    // After one second the window is still up, so the timer runs longer than that; the QTRY below
    // allows three seconds more.
    QTest::qWait(1000);
    EXPECT_TRUE(window.isVisible()); // the close waits for the timer
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 3000);

    EXPECT_EQ(setting("WindowLeft").toInt(), frame.x());
    EXPECT_EQ(setting("WindowTop").toInt(), frame.y());
    EXPECT_EQ(setting("WindowWidth").toInt(), frame.width());
    EXPECT_EQ(setting("WindowHeight").toInt(), frame.height());
    EXPECT_EQ(setting("NavWidth"), "250");
    // Only the splitter's width was changed, so the nav height keeps its shipped value of 234.
    EXPECT_EQ(setting("NavHeight"), "234");
    EXPECT_EQ(setting("Dir") + "/", pictures.path());
    // The font and colour keys were not touched, so the close writes back the values it read.
    EXPECT_EQ(setting("Font"), "Comic Sans MS++8+16777215+");
    EXPECT_EQ(setting("BackgroundColor"), "0");
    EXPECT_EQ(setting("ShowColor"), "0");
}

TEST_F(TDMainTest, AMaximisedCloseLeavesTheWindowKeysAsTheyWere) {
    writeShippedSettings();
    // The whole file is captured to compare byte for byte after the close.
    const QByteArray before = home.read("app.inf");
    TDMain window;
    test::StartUp(window);
    window.showMaximized();
    QTest::qWait(50);
    closeFully(window);
    // The update reminder's counters are the one thing a run may add (once the splash has
    // hidden itself); none of the window's keys changes.
    QString after = QString::fromLatin1(home.read("app.inf"));
    // Removes only the two counter lines, each with its CRLF ending, before comparing.
    after.remove(QRegularExpression("LastUpdate(Date|Runs)=\\d+\r\n"));
    EXPECT_EQ(after.toLatin1(), before);
}

TEST_F(TDMainTest, AFirstRunOpensNothingUntilTheUserPicksAFolder) {
    TDMain window;
    test::StartUp(window);
    // With no settings file there is no folder to open and the delay falls back to 6000 ms.
    EXPECT_EQ(window.Group()->Folder, QString());
    EXPECT_EQ(window.Group()->SlideDelay, 6000);
    window.findChild<widgets::FolderTree*>("CtrlDir")->selectPath(pictures.path());
    EXPECT_EQ(window.Group()->Folder, pictures.path());
    // Two, because notes.txt is not an image.
    EXPECT_EQ(window.Group()->Names.size(), 2);
    closeFully(window);
    EXPECT_EQ(setting("Dir") + "/", pictures.path());
    // A first run still stores the panel layout on close.
    EXPECT_FALSE(setting("NavHeight").isEmpty());
}

TEST_F(TDMainTest, ADamagedSettingsFileStartsNormallyAndLosesNothing) {
    // A line of control bytes with no '=' and a 100000-byte value check that unreadable or
    // oversized lines neither stop start-up nor get dropped on rewrite.
    const QByteArray junk("\x01\xfe\xff junk without equals\r\n");
    const QByteArray longLine = "Long=" + QByteArray(100000, 'y') + "\r\n";
    home.write("app.inf",
               junk + longLine +
                   "NAVHEIGHT=200\r\nNavHeight=300\r\nDir=/no/such/folder\r\nDelay=10\r\n"
                   "Font=Arial\r\n");
    TDMain window;
    test::StartUp(window);
    // A Dir that does not exist leaves no folder open instead of failing.
    EXPECT_EQ(window.CurrentFolder(), QString());
    // Delay=10 seconds becomes 10000 ms.
    EXPECT_EQ(window.Group()->SlideDelay, 10000);
    EXPECT_EQ(window.findChild<QWidget*>("PnlDir")->height(), 200);
    closeFully(window);
    const QByteArray after = home.read("app.inf");
    // The close rewrites the file but keeps the lines it cannot read, in place and at the start.
    EXPECT_TRUE(after.startsWith(junk + longLine));
    EXPECT_TRUE(after.contains("NavHeight=300\r\n")); // the second spelling is kept untouched
}

TEST_F(TDMainTest, ALargeFontGoesToTheTreeAndElevenPointsToTheDropDown) {
    writeShippedSettings("Font=Arial+B+16+255+\r\n");
    // Removes the shipped Font line so that the appended one is the only Font key.
    home.write("app.inf", home.read("app.inf").replace("Font=Comic Sans MS++8+16777215+\r\n", ""));
    TDMain window;
    test::StartUp(window);
    EXPECT_EQ(window.findChild<QWidget*>("CtrlDir")->font().pointSize(), 16);
    EXPECT_TRUE(window.findChild<QWidget*>("CtrlDir")->font().bold());
    // The drop-down stays at 11 points whatever size the tree gets.
    EXPECT_EQ(window.findChild<QWidget*>("CtrlDirDropdown")->font().pointSize(), 11);
    // The thumbnails get the stored font string as it is.
    EXPECT_EQ(window.Group()->ThumbFont, "Arial+B+16+255+");
    closeFully(window);
    EXPECT_EQ(setting("Font"), "Arial+B+16+255+");
}

TEST_F(TDMainTest, AnImageOnTheCommandLineOpensItsFolderWithItSelected) {
    TDMain window;
    // Set before StartUp; with no settings written, the folder comes from the file's path and the
    // file becomes current.
    window.SetStartPath(pictures.file("b.jpg"));
    test::StartUp(window);
    EXPECT_EQ(window.CurrentFolder(), pictures.path());
    EXPECT_EQ(window.Group()->CurrentFile, pictures.file("b.jpg"));
}

TEST_F(TDMainTest, AnUnwritableSettingsFolderGivesOneMessageAndTheProgramGoesOn) {
    writeShippedSettings();
    TDMain window;
    test::StartUp(window);
    // The redirect happens after start-up, so only the save on close meets it.
    SetAppDir(home.file("app.inf/")); // a file where the folder should be: nothing can be written
    closeFully(window);
    // Exactly one message for the failed save; the close still completes inside closeFully.
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_TRUE(prompter.texts().first().contains("could not be saved"));
}

TEST_F(TDMainTest, TheMenuBarHasTheDesignedCaptionsAndShortcuts) {
    // Checked straight after construction, with no StartUp.
    TDMain window;
    EXPECT_EQ(window.findChild<QAction*>("MPrevSlide")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(window.findChild<QAction*>("MNextSlide")->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(window.findChild<QAction*>("Exit1")->text(), "E&xit");
    EXPECT_TRUE(window.findChild<QAction*>("Exit1")->isEnabled());
    EXPECT_FALSE(window.findChild<QAction*>("MCrop")->isVisible());
    EXPECT_EQ(window.findChild<QComboBox*>("DZoom")->itemText(0), "Fit");
}

} // namespace

namespace {

TEST_F(TDMainTest, DeleteAsksFirstAndNoKeepsTheFile) {
    writeShippedSettings();
    TDMain window;
    test::StartUp(window);
    // a.png is current, so it is the file the delete targets.
    ASSERT_EQ(window.Group()->CurrentIndex, 0);
    auto* deleteButton = window.findChild<QToolButton*>("BDelete");
    ASSERT_TRUE(deleteButton->isEnabled());

    // The prompter answers synchronously inside the click, so the answer is set first.
    prompter.answer.button = QMessageBox::No;
    deleteButton->click();
    // One click, one prompt: the No answer raised no second dialog.
    EXPECT_EQ(prompter.titles(), QStringList({"Delete Image"}));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("a.png")));

    prompter.answer.button = QMessageBox::Yes;
    deleteButton->click();
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
    // After the delete the group drops the name and moves to the remaining file.
    EXPECT_EQ(window.Group()->Names, QStringList({"b.jpg"}));
    EXPECT_EQ(window.Group()->CurrentFile, pictures.file("b.jpg"));
}

TEST_F(TDMainTest, RenameAsksForTheNewName) {
    writeShippedSettings();
    TDMain window;
    test::StartUp(window);
    // Ok with a text: the prompter fills the input box with the new name.
    prompter.answer = {QMessageBox::Ok, QString("renamed.png")};
    window.findChild<QAction*>("MnuRename")->trigger();
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts()[0].title, "Rename File");
    // The box starts with the current file's name, without its folder.
    EXPECT_EQ(prompter.prompts()[0].initialText, "a.png");
    EXPECT_TRUE(QFileInfo::exists(pictures.file("renamed.png")));
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
}

} // namespace

TEST_F(TDMainTest, FullScreenStartsFromTheCurrentImageTimedOnlyWhilePlayIsDown) {
    writeShippedSettings();
    QByteArray settings = home.read("app.inf");
    // Changes the stored show colour from 0 to 255 before the window reads it.
    settings.replace("ShowColor=0", "ShowColor=255");
    home.write("app.inf", settings);
    TDMain window;
    window.SetStartPath(pictures.file("b.jpg"));
    test::StartUp(window);
    auto* fullScreen = window.findChild<QToolButton*>(QStringLiteral("BFullScreen"));
    ASSERT_TRUE(fullScreen->isEnabled());
    EXPECT_EQ(fullScreen->shortcut(), QKeySequence(Qt::Key_F11));
    TDShowFull* show = window.ShowFull();
    EXPECT_EQ(show->Show()->BackColor, 255); // the stored show colour

    // The show is started once with Play up and once with it down; each time it must follow that
    // button.
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        window.findChild<QToolButton*>(QStringLiteral("BPlay"))->setChecked(playing);
        // Read before the click: the show must start on the image the group has current, here
        // b.jpg from the start path.
        const int current = window.Group()->CurrentIndex;
        fullScreen->click();
        QTRY_VERIFY_WITH_TIMEOUT(show->isVisible(), 5000);
        EXPECT_EQ(show->Show()->Paths, window.Group()->Files);
        EXPECT_EQ(show->Show()->CurrentIndex, current);
        EXPECT_EQ(show->Show()->Playing(), playing);
        // The show takes its delay from the group, whether it plays or not.
        EXPECT_EQ(show->Show()->StartDelay, window.Group()->SlideDelay);
        show->close();
        EXPECT_TRUE(window.isVisible()); // the main window stays where it was
    }
    // Play is let up again before the two-step close.
    window.findChild<QToolButton*>(QStringLiteral("BPlay"))->setChecked(false);
    closeFully(window);
}
