/*
 * Tests the settings dialog on its own and through the main window's menu command. The
 * parameterised cases write an app.inf, or none, into a temporary home and open the dialog on a
 * KvApplication read from it. They compare what the six lists show and check the values Save
 * stores. Two standalone tests cover how width and height move together, and show that Cancel
 * drops unsaved choices while a cache-clear request lasts only one showing.
 * ApplicationSettingsCommand opens a window on 24 pictures and acts on the modal dialog from a
 * zero-delay timer queued before the menu item is triggered.
 */
#include "ImageFixtures.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "imaging/ImageLoader.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "shell/TDSettings.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// Object names of the six lists, in the order that Shown reports them and that OpenCase::shown
// expects them.
const char* const lists[] = {"DWidth",           "DHeight", "DQuality", "DImageSaveQuality",
                             "DImageSavePolicy", "DDelay"};

// Callers use the result without a null check, so every name passed in must exist in the dialog.
QComboBox* List(const QWidget& dialog, const char* name) {
    return dialog.findChild<QComboBox*>(QString::fromLatin1(name));
}

// Goes through QTest so the button's clicked signal fires as it would for a user's click.
void Click(const QWidget& dialog, const char* name) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// The text each list shows, in the order of `lists`; "-" for none selected.
QStringList Shown(const QWidget& dialog) {
    QStringList shown;
    for (const char* name : lists) {
        const QComboBox* list = List(dialog, name);
        // "-" marks no selection, which an empty item text could not show. For example, ThumbW=100
        // matches no width item, so the index is -1 and "-" is reported.
        shown << (list->currentIndex() < 0 ? QStringLiteral("-") : list->currentText());
    }
    return shown;
}

// One row of the table. `what` also names the test instance, `settings` is written before the
// dialog opens, `shown` is compared right after it opens, and `stored` is checked after Save.
struct OpenCase {
    const char* what;
    QByteArray settings; // app.inf; empty for none
    QStringList shown;
    // What Save then stores, untouched: key=value.
    QStringList stored;
};

// Each case gets a fresh home, made the application directory before any settings are read.
class SettingsDialogOpen : public ::testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override { SetAppDir(home.path()); }
    test::TempFolder home;
};

TEST_P(SettingsDialogOpen, ShowsTheStoredValuesAndSaveStoresWhatIsShown) {
    // An empty `settings` leaves the home without app.inf, so the dialog shows the defaults.
    if (!GetParam().settings.isEmpty())
        home.write(QStringLiteral("app.inf"), GetParam().settings);
    // Reads app.inf from the directory set in SetUp. The dialog edits this object, and the checks
    // below read it back.
    KvApplication settings(nullptr);
    TDSettings dialog(&settings);
    dialog.show();
    EXPECT_EQ(Shown(dialog), GetParam().shown);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));

    // Save both closes the dialog and accepts it.
    Click(dialog, "BSave");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only the listed keys are checked. Anything else Save writes is not compared.
    for (const QString& pair : GetParam().stored) {
        // The key is the text before the first '='. The value is everything after it, so "ThumbW="
        // expects an empty string.
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        // An empty value is stored as an empty line or none at all; both read as 0.
        if (!pair.endsWith(QLatin1Char('='))) {
            EXPECT_TRUE(settings.HasKey(key)) << key.toStdString();
        }
        EXPECT_EQ(settings.GetValue(key), pair.section(QLatin1Char('='), 1)) << key.toStdString();
    }
}

// What the dialog shows for test::ShippedSettings(). The cancel test reuses it to prove the dialog
// went back to the stored values.
const QStringList shippedShown = {
    "128", "128", "High (slow load times)", "High Quality / Large Size", "Always ask before saving",
    "5"};

// For example, in DelayOutsideTheList, Delay=20 matches no item, so the list shows "-" and Save
// stores Delay=2. With the smallest integer delay, the list still shows "-", ThumbQuality=7 is
// stored as -1 and ImageSavePolicy=x as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDialogOpen,
    ::testing::Values(
        OpenCase{"NoSettingsFile",
                 {},
                 {"-", "-", "High (slow load times)", "High Quality / Large Size",
                  "Always ask before saving", "6"},
                 {"ThumbW=", "ThumbH=", "ImageSaveQuality=3", "ImageSavePolicy=0", "ThumbQuality=0",
                  "Delay=6"}},
        OpenCase{"ShippedSettings",
                 test::ShippedSettings(),
                 shippedShown,
                 {"ThumbW=128", "ThumbH=128", "Delay=5", "ThumbQuality=0"}},
        OpenCase{"DelayOutsideTheList",
                 test::ShippedSettings().replace("Delay=5", "Delay=20"),
                 {"128", "128", "High (slow load times)", "High Quality / Large Size",
                  "Always ask before saving", "-"},
                 {"Delay=2"}},
        OpenCase{"SmallestIntegerDelayDoesNotWrapIntoTheList",
                 "Delay=-2147483648\r\nThumbQuality=7\r\nImageSavePolicy=x\r\n",
                 {"-", "-", "-", "High Quality / Large Size", "Always ask before saving", "-"},
                 {"Delay=2", "ThumbQuality=-1", "ImageSavePolicy=0"}},
        OpenCase{"WidthNotInTheList",
                 "ThumbW=100\r\nThumbH=96\r\nImageSaveQuality=1\r\nThumbQuality="
                 "1\r\nImageSavePolicy=2\r\nDelay=15\r\n",
                 {"-", "96", "Medium ", "Low Quality / Small File", "Don't ask, just save", "15"},
                 {"ThumbW=", "ThumbH=96", "ImageSaveQuality=1", "ThumbQuality=1",
                  "ImageSavePolicy=2", "Delay=15"}}),
    [](const auto& tested) { return std::string(tested.param.what); });

// Moving the width drags the height along, but moving the height leaves the width where it was.
TEST(SettingsDialog, ChoosingAWidthMovesTheHeightButNotTheOtherWayRound) {
    test::TempFolder home;
    SetAppDir(home.path());
    home.write(QStringLiteral("app.inf"), test::ShippedSettings());
    KvApplication settings(nullptr);
    TDSettings dialog(&settings);
    dialog.show();
    QComboBox* width = List(dialog, "DWidth");
    QComboBox* height = List(dialog, "DHeight");
    // A key click on a closed combo box moves the selection one item, here from 128 to 160.
    QTest::keyClick(width, Qt::Key_Down);
    EXPECT_EQ(width->currentText(), QStringLiteral("160"));
    EXPECT_EQ(height->currentText(), QStringLiteral("160"));
    // Two Up presses take the height from 160 to 112, while the width stays at 160.
    QTest::keyClick(height, Qt::Key_Up);
    QTest::keyClick(height, Qt::Key_Up);
    EXPECT_EQ(height->currentText(), QStringLiteral("112"));
    EXPECT_EQ(width->currentText(), QStringLiteral("160"));
}

TEST(SettingsDialog, CancelStoresNothingAndTheClearRequestLastsOnlyOneShowing) {
    test::TempFolder home;
    SetAppDir(home.path());
    home.write(QStringLiteral("app.inf"), test::ShippedSettings());
    KvApplication settings(nullptr);
    TDSettings dialog(&settings);
    dialog.show();
    // Changes the delay on screen only. Nothing saves it.
    QTest::keyClick(List(dialog, "DDelay"), Qt::Key_Down);
    // The click only records the request; it does not close the dialog.
    Click(dialog, "BClearCache");
    EXPECT_TRUE(dialog.isVisible()); // the request alone does not end the dialog
    Click(dialog, "BCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The request can still be read after Cancel, so the caller can act on it even though nothing
    // was saved.
    EXPECT_TRUE(dialog.ClearCacheRequested());
    EXPECT_EQ(settings.GetValue(QStringLiteral("Delay")), QStringLiteral("5"));
    // Showing the dialog again clears the request and reloads every list from the settings.
    dialog.show();
    EXPECT_FALSE(dialog.ClearCacheRequested());
    EXPECT_EQ(Shown(dialog), shippedShown); // the unsaved choice is gone
}

// The main window's command, on a folder whose thumbnails are still being made.
class ApplicationSettingsCommand : public ::testing::Test {
protected:
    // Twenty-four 320x240 pictures give the thumbnail fill real work while the command runs.
    void SetUp() override {
        for (int i = 0; i < 24; ++i)
            test::WriteQuadrantPicture(pictures.file(QStringLiteral("p%1.jpg").arg(i)), 320, 240);
        test::UseHomeWithShippedSettings(home, pictures.path());
        // The window reads home and settings when it is built, so everything above must be in
        // place first.
        window = std::make_unique<TDMain>(); // after the home and its files are in place
        test::StartUp(*window);
    }

    // Runs the menu command; `whileShown` acts on the modal dialog.
    template <typename Body> void runCommand(Body whileShown) {
        // The dialog belongs to the window and is found by object name before the command opens
        // it.
        auto* dialog = window->findChild<TDSettings*>(QStringLiteral("DSettings"));
        ASSERT_NE(dialog, nullptr);
        // The timer fires inside the modal dialog's event loop. If the body left the dialog open,
        // reject closes it so trigger() can return.
        QTimer::singleShot(0, dialog, [dialog, whileShown] {
            whileShown(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        window->findChild<QAction*>(QStringLiteral("MThumbSettings"))->trigger();
    }
    // Processes events while polling, for up to 30 s, until the group stops filling.
    void waitForFill() { QTRY_VERIFY_WITH_TIMEOUT(!window->Group()->Filling(), 30000); }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter;
    std::unique_ptr<TDMain> window;
};

TEST_F(ApplicationSettingsCommand, ClearThenCancelEmptiesTheCacheEvenWhileTheFolderFills) {
    // Another folder's thumbnails from an earlier run.
    home.write(QStringLiteral("cache/dir7/old.jpg"), "x");
    // Read before the command so the test can prove the current image survives the refill.
    KvImageGroup* group = window->Group();
    const int shown = group->CurrentIndex;
    runCommand([](TDSettings& dialog) {
        Click(dialog, "BClearCache");
        Click(dialog, "BCancel");
    });
    // Checked as soon as the command returns: Cancel still carried out the clear request.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("cache/dir7/old.jpg"))));
    waitForFill();
    // The folder is filled afresh: every item's thumbnail is a file of the new cache.
    auto* strip = window->findChild<widgets::ThumbStrip*>(QStringLiteral("CtrlThumbs"));
    ASSERT_EQ(strip->count(), 24);
    for (int i = 0; i < strip->count(); ++i) {
        const QString source = strip->itemSource(i);
        // Each thumbnail now comes from a file under home/cache, made after the old cache was
        // removed.
        EXPECT_TRUE(source.startsWith(home.file(QStringLiteral("cache/")))) << i;
        EXPECT_TRUE(QFileInfo(source).isFile()) << i;
    }
    EXPECT_EQ(group->CurrentIndex, shown); // the image on screen stays current
    EXPECT_EQ(strip->selectedIndex(), shown);
    // Cancel stored nothing, so the shipped width stays.
    EXPECT_EQ(window->Application()->GetValue(QStringLiteral("ThumbW")), QStringLiteral("128"));
    EXPECT_TRUE(prompter.prompts().isEmpty())
        << prompter.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ApplicationSettingsCommand, SaveAppliesTheThumbnailSizeDelayAndPolicyAtOnce) {
    runCommand([](TDSettings& dialog) {
        // One Down on the delay goes from 5 to 6, and one Down on the policy goes from index 0 to
        // 1.
        QTest::keyClick(List(dialog, "DWidth"), Qt::Key_Up); // 112, the height follows
        QTest::keyClick(List(dialog, "DDelay"), Qt::Key_Down);
        QTest::keyClick(List(dialog, "DImageSavePolicy"), Qt::Key_Down);
        Click(dialog, "BSave");
    });
    KvImageGroup* group = window->Group();
    EXPECT_EQ(group->ThumbWidth, 112);
    EXPECT_EQ(group->ThumbHeight, 112);
    // The group keeps the delay in milliseconds: 6 s becomes 6000.
    EXPECT_EQ(group->SlideDelay, 6000);
    EXPECT_EQ(window->SavePolicy(), 1);
    auto* strip = window->findChild<widgets::ThumbStrip*>(QStringLiteral("CtrlThumbs"));
    EXPECT_EQ(strip->thumbWidth(), 112);
    waitForFill();
    // Loading the first thumbnail shows the files were remade at width 112, not just relabelled.
    const imaging::Image thumb = imaging::loadImage(strip->itemSource(0).toStdString());
    EXPECT_EQ(thumb.width(), 112); // remade at the new size
    EXPECT_EQ(group->CurrentIndex, 0);
}

} // namespace
