// Faults users met in the finished commands: a rename, a failed delete, a question under
// the full-screen show, a play button out of step, a font undone by the settings, the
// settings refilled by the desktop, and the colour file's empty entries.

#include "DialogScript.h"
#include "ImageFixtures.h"
#include "ImmutableFile.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "settings/KvApplication.h"
#include "shell/CustomColors.h"
#include "shell/TDMain.h"
#include "shell/TDSettings.h"
#include "show/TDShowFull.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"
#include "widgets/ImageView.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace vistorn;

namespace {

// A folder whose entries cannot be removed: read-only for a user, immutable for root
// (who ignores permission bits).
class UndeletableFolder {
public:
    explicit UndeletableFolder(const QString& path) : native(QFile::encodeName(path)) {
        if (test::PermissionsBind()) {
            locked = ::chmod(native.constData(), 0555) == 0;
        } else {
            immutable.emplace(native.toStdString());
            locked = immutable->held();
        }
    }
    ~UndeletableFolder() {
        if (locked && !immutable)
            ::chmod(native.constData(), 0755); // so the folder can be removed
    }
    UndeletableFolder(const UndeletableFolder&) = delete;
    UndeletableFolder& operator=(const UndeletableFolder&) = delete;

    bool locked = false;

private:
    QByteArray native;
    std::optional<test::Immutable> immutable;
};

class CommandFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        // Sides that are whole JPEG blocks, so a quarter turn is written losslessly.
        test::WriteQuadrantPicture(pictures.file("a.jpg"), 320, 240);
        test::WriteQuadrantPicture(pictures.file("b.png"), 200, 100);
        test::WriteQuadrantPicture(pictures.file("c.jpg"), 160, 128);
    }

    // Starts the main window on the pictures under `savePolicy` and waits for its first
    // image; the slide show then ticks every 50 ms.
    void startUp(int savePolicy) {
        test::UseHomeWithShippedSettings(home, pictures.path());
        QByteArray settings = home.read("app.inf");
        settings.replace("ImageSavePolicy=0", "ImageSavePolicy=" + QByteArray::number(savePolicy));
        home.write("app.inf", settings);
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
        ASSERT_EQ(window->Group()->CurrentIndex, 0);
        ASSERT_FALSE(window->Viewer()->Picture().empty());
        window->Group()->SlideDelay = window->Group()->ImageDelay = 50;
    }
    void click(const char* name) {
        auto* button = window->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    QAction* action(const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    bool playShown() {
        const bool button = window->findChild<QToolButton*>(QStringLiteral("BPlay"))->isChecked();
        EXPECT_EQ(action("MPlay")->isChecked(), button);
        return button;
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter{QMessageBox::Cancel};
    std::unique_ptr<TDMain> window;
};

// The viewer follows a renamed file, so its turn is still saved, losslessly, into it.
TEST_F(CommandFaultsTest, AnImageRenamedAfterAnEditIsSavedUnderItsNewName) {
    const QByteArray original = pictures.read("a.jpg");
    const QString expected = home.write("expected.jpg", original);
    imaging::transformJpegFile(expected.toStdString(), LosslessSteps(270, false, false));
    startUp(2);
    click("BRotateRight");
    prompter.answer = {QMessageBox::Ok, QStringLiteral("renamed.jpg")};
    action("MnuRename")->trigger();
    ASSERT_EQ(window->Group()->CurrentFile, pictures.file("renamed.jpg"));
    EXPECT_EQ(window->Viewer()->FileName, pictures.file("renamed.jpg"));
    EXPECT_TRUE(window->Viewer()->FileUnchanged());
    prompter.answer = {QMessageBox::Cancel, std::nullopt};
    prompter.clear();

    click("BNext");
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(window->Group()->CurrentIndex, 1);
    EXPECT_EQ(pictures.read("renamed.jpg"), home.read("expected.jpg"));
    EXPECT_FALSE(QFile::exists(pictures.file("a.jpg")));
}

// Renaming another image than the one shown leaves the shown one current.
TEST_F(CommandFaultsTest, RenamingAnotherImageKeepsTheCurrentOne) {
    startUp(2);
    ASSERT_TRUE(window->Group()->RenameImage(QStringLiteral("z.jpg"), 2, false));
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.jpg"));
    EXPECT_EQ(window->Viewer()->FileName, pictures.file("a.jpg"));
    EXPECT_EQ(window->Group()->Files.at(2), pictures.file("z.jpg"));
}

TEST_F(CommandFaultsTest, AFailedDeleteKeepsTheEditsAndTheyAreStillSaved) {
    startUp(0);
    click("BRotateRight");
    {
        UndeletableFolder locked(pictures.path());
        if (!locked.locked)
            GTEST_SKIP() << "this file system cannot refuse a delete to root";
        prompter.answer = {QMessageBox::Yes, std::nullopt};
        click("BDelete");
    }
    ASSERT_TRUE(QFile::exists(pictures.file("a.jpg")));
    ASSERT_EQ(prompter.prompts().size(), 2); // are you sure, and that it could not be deleted
    EXPECT_TRUE(prompter.texts().at(1).contains("could not be deleted"));
    EXPECT_TRUE(window->Viewer()->Modified());
    EXPECT_EQ(window->Viewer()->Rotation(), 270);

    prompter.clear();
    prompter.answer = {QMessageBox::Yes, std::nullopt};
    click("BNext"); // the edit still counts: it is asked about and saved
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts().at(0).title, QStringLiteral("Save Image"));
    EXPECT_EQ(imaging::loadImage(pictures.file("a.jpg").toStdString()).width(), 240);
}

// The main window's show ticks on behind the full-screen show; a question it asks there goes
// over the full-screen window, where it can be answered.
TEST_F(CommandFaultsTest, AQuestionOfTheWindowsShowComesOverTheFullScreenShow) {
    startUp(0);
    click("BRotateRight");
    click("BPlay");
    ASSERT_TRUE(window->Group()->Playing());
    prompter.answer = {QMessageBox::No, std::nullopt};
    click("BFullScreen");
    TDShowFull* full = window->ShowFull();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
    QTRY_COMPARE_WITH_TIMEOUT(prompter.prompts().size(), 1, 5000);
    EXPECT_EQ(prompter.prompts().at(0).title, QStringLiteral("Save Image"));
    EXPECT_EQ(prompter.prompts().at(0).owner, full);
    QTRY_VERIFY_WITH_TIMEOUT(window->Group()->CurrentIndex != 0, 5000); // the show went on
    full->close();
}

// A tick whose save is refused and kept stops the show, and the play button says so.
TEST_F(CommandFaultsTest, AShowStoppedByAKeptEditShowsPlayOff) {
    startUp(2);
    click("BRotateRight");
    test::WriteQuadrantPicture(pictures.file("a.jpg"), 160, 160); // changed on disk meanwhile
    prompter.answer = {QMessageBox::Cancel, std::nullopt};
    click("BPlay");
    EXPECT_TRUE(playShown());
    QTRY_VERIFY_WITH_TIMEOUT(!window->Group()->Playing(), 5000);
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_TRUE(prompter.texts().at(0).contains("changed on disk"));
    EXPECT_FALSE(playShown());
    EXPECT_TRUE(window->Viewer()->Modified());
    EXPECT_EQ(window->Group()->CurrentIndex, 0);
}

// A close in the start-up's first moments (the window closed, or a logout) ends as a normal
// close: the start does not run on without its group, and the stored layout stays.
TEST_F(CommandFaultsTest, ACloseBeforeTheStartHasRunLeavesTheStoredLayout) {
    test::UseHomeWithShippedSettings(home, pictures.path());
    window = std::make_unique<TDMain>();
    window->show();
    auto* startTimer = window->findChild<QTimer*>(QStringLiteral("CtrlStartTimer"));
    ASSERT_TRUE(startTimer && startTimer->isActive());
    window->close();
    EXPECT_FALSE(startTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
    KvApplication stored(nullptr);
    EXPECT_EQ(stored.GetValue(QStringLiteral("NavHeight")), QStringLiteral("234"));
    EXPECT_EQ(stored.GetValue(QStringLiteral("Dir")), pictures.path());
}

// Choosing another folder settles the edit first; one that is kept (its save refused, then
// cancelled) keeps its folder open and the navigator on it; a discarded one lets the folder go.
TEST_F(CommandFaultsTest, AFolderChangeKeepsTheFolderOfAnEditTheUserKeeps) {
    test::TempFolder other;
    test::WriteQuadrantPicture(other.file("x.png"), 40, 30);
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
        SCOPED_TRACE(answer);
        test::WriteQuadrantPicture(pictures.file("a.jpg"), 320, 240);
        startUp(2);
        click("BRotateRight");
        test::WriteQuadrantPicture(pictures.file("a.jpg"), 160, 160); // changed on disk meanwhile
        prompter.clear();
        prompter.answer = {answer, std::nullopt};
        auto* tree = window->findChild<widgets::FolderTree*>(QStringLiteral("CtrlDir"));
        ASSERT_TRUE(tree->selectPath(other.path()));
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_TRUE(prompter.texts().at(0).contains("changed on disk"));
        const bool kept = answer == QMessageBox::Cancel;
        EXPECT_EQ(window->Viewer()->Modified(), kept);
        EXPECT_EQ(window->Group()->Folder, kept ? pictures.path() : other.path());
        EXPECT_EQ(window->CurrentFolder(), kept ? pictures.path() : other.path());
        EXPECT_EQ(AddBackslash(tree->selectedPath()), kept ? pictures.path() : other.path());
        EXPECT_EQ(window->Group()->CurrentFile,
                  kept ? pictures.file("a.jpg") : other.file("x.png"));
        EXPECT_EQ(prompter.prompts().size(), 1); // going back asked nothing more
        window.reset();
    }
}

// A font chosen in this run is what the settings hold, so applying the settings keeps it.
TEST_F(CommandFaultsTest, AChosenFontOutlivesSavingTheSettings) {
    startUp(0);
    test::DialogScript script(
        {{QStringLiteral("DFont"),
          [](QWidget* dialog) {
              auto* fonts = static_cast<QFontDialog*>(dialog);
              fonts->setCurrentFont(QFont(QStringLiteral("DejaVu Sans"), 14));
              fonts->accept();
          }},
         {QStringLiteral("DSettings"), [](QWidget* dialog) {
              dialog->findChild<QPushButton*>(QStringLiteral("BSave"))->click();
          }}});
    const QString stored = window->Group()->ThumbFont;
    action("SetFont1")->trigger();
    const QString chosen = window->Group()->ThumbFont;
    ASSERT_TRUE(chosen.startsWith(QStringLiteral("DejaVu Sans+"))) << chosen.toStdString();
    ASSERT_NE(chosen, stored);
    action("MThumbSettings")->trigger();
    EXPECT_EQ(script.met, QStringList({QStringLiteral("DFont"), QStringLiteral("DSettings")}));
    EXPECT_EQ(window->Group()->ThumbFont, chosen);
    EXPECT_EQ(window->Application()->GetValue(QStringLiteral("Font")), chosen);
}

// Shown again by the desktop (after minimising), the dialog keeps what the user chose; it is
// filled from the settings only when it is opened.
TEST(SettingsDialogShowing, ASpontaneousShowKeepsTheUnsavedChoices) {
    test::TempFolder home;
    SetAppDir(home.path());
    home.write(QStringLiteral("app.inf"), "ThumbW=128\r\nThumbH=128\r\nDelay=5\r\n");
    KvApplication settings(nullptr);
    TDSettings dialog(&settings);
    dialog.show();
    auto* width = dialog.findChild<QComboBox*>(QStringLiteral("DWidth"));
    ASSERT_EQ(width->currentText(), QStringLiteral("128"));
    width->setCurrentIndex(width->findText(QStringLiteral("160")));
    dialog.findChild<QPushButton*>(QStringLiteral("BClearCache"))->click();

    // As the window system delivers it; sendEvent would mark it as the program's own.
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    QApplication::instance()->notify(&dialog, &restored);
    EXPECT_EQ(width->currentText(), QStringLiteral("160"));
    EXPECT_TRUE(dialog.ClearCacheRequested());

    dialog.hide();
    dialog.show(); // opened again: the stored values, no clear
    EXPECT_EQ(width->currentText(), QStringLiteral("128"));
    EXPECT_FALSE(dialog.ClearCacheRequested());
}

// colors.dat replaces the custom colours of an earlier use: what it lacks is unset.
TEST(CustomColors, EntriesMissingEmptyOrUnreadableLeaveTheirColourUnset) {
    test::TempFolder home;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::blue); // left by an earlier use
    LoadCustomColors(home.write(QStringLiteral("colors.dat"),
                                "ColorA=0000FF\r\nColorB=\r\nColorC=zz\r\nColorE=00FF00\r\n"));
    EXPECT_EQ(QColorDialog::customColor(0), QColor(Qt::red)); // BBGGRR
    EXPECT_EQ(QColorDialog::customColor(4), QColor(Qt::green));
    for (int i : {1, 2, 3, 5, 15})
        EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;

    // No file at all leaves them as they are.
    LoadCustomColors(home.file(QStringLiteral("none.dat")));
    EXPECT_EQ(QColorDialog::customColor(0), QColor(Qt::red));
}

} // namespace
