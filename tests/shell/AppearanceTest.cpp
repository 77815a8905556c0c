// The colour and font commands of the main window, driven through their real dialogs.

#include "DialogScript.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "settings/KvApplication.h"
#include "shell/CustomColors.h"
#include "shell/TDMain.h"
#include "show/KvImageShow.h"
#include "show/TDShowFull.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"
#include "widgets/ImageView.h"
#include "widgets/PlacesDropdown.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace vistorn;

namespace {

using test::DialogScript;

// Called from a DialogScript handler while the colour dialog is open; accepting it acts as OK
// would.
void Choose(QWidget* dialog, const QColor& color) {
    auto* colors = static_cast<QColorDialog*>(dialog);
    colors->setCurrentColor(color);
    colors->accept();
}

// Builds the colors.dat the program is expected to write: sixteen CRLF lines, ColorA to ColorP,
// with A as given and the rest FFFFFF.
QByteArray SixteenLines(const char* first) {
    QByteArray expected = QByteArray("ColorA=") + first + "\r\n";
    for (char letter = 'B'; letter <= 'P'; ++letter)
        expected += QByteArray("Color") + letter + "=FFFFFF\r\n";
    return expected;
}

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pictures.write(QStringLiteral("a.png"), "x");
        test::UseHomeWithShippedSettings(home, pictures.path());
        // Qt's custom colours belong to the whole process, so they are reset to white to keep
        // earlier tests from leaking into the file checks.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, Qt::white);
        window = std::make_unique<TDMain>(); // after the home and its files are in place
        test::StartUp(*window);
    }

    // A command may be a tool button or a menu action of that name. The button is tried first, and
    // either must be enabled.
    void run(const char* command) {
        auto* button = window->findChild<QToolButton*>(QString::fromLatin1(command));
        if (button) {
            ASSERT_TRUE(button->isEnabled()) << command;
            button->click();
            return;
        }
        auto* item = window->findChild<QAction*>(QString::fromLatin1(command));
        ASSERT_NE(item, nullptr) << command;
        ASSERT_TRUE(item->isEnabled()) << command;
        item->trigger();
    }
    QColor treeColor() const {
        return window->findChild<QWidget*>(QStringLiteral("CtrlDir"))
            ->palette()
            .color(QPalette::Base);
    }
    QColor imageColor() const {
        return window->findChild<widgets::ImageView*>(QStringLiteral("CtrlImage"))
            ->backgroundColor();
    }
    // Closes the window as its close box would, then reads what it stored.
    QString storedAfterClose(const char* key) {
        window->close();
        for (int i = 0; i < 500 && window->isVisible(); ++i)
            QTest::qWait(10);
        EXPECT_FALSE(window->isVisible()) << "the window did not close";
        KvApplication settings(nullptr);
        return settings.GetValue(QString::fromLatin1(key));
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter;
    std::unique_ptr<TDMain> window;
};

TEST_F(AppearanceTest, ANavigatorColourRecoloursThePanesAndWritesTheSixteenCustomColours) {
    // The key is lowercase, ColorB is empty and ColorC is not hex. Only ColorA comes through, and
    // the rest stay at the white SetUp set, as the sixteen lines written back show.
    home.write(QStringLiteral("colors.dat"), "colora=FCC5CA\r\nColorB=\r\nColorC=zz\n");
    QColor customA;
    DialogScript script({{QStringLiteral("DChooseColor"), [&](QWidget* dialog) {
                              customA = QColorDialog::customColor(0);
                              Choose(dialog, QColor(1, 2, 3));
                          }}});
    run("SetNavigatorWindowColor1");
    EXPECT_EQ(script.met, QStringList{QStringLiteral("DChooseColor")});
    // The file holds BBGGRR, so FCC5CA loads as red CA, green C5, blue FC.
    EXPECT_EQ(customA, QColor(0xCA, 0xC5, 0xFC)); // BBGGRR
    EXPECT_EQ(treeColor(), QColor(1, 2, 3));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("CtrlDirDropdown"))
                  ->palette()
                  .color(QPalette::Base),
              QColor(1, 2, 3));
    EXPECT_EQ(home.read(QStringLiteral("colors.dat")), SixteenLines("FCC5CA"));
    EXPECT_EQ(window->Group()->Names, QStringList{QStringLiteral("a.png")}); // refilled
    // The stored colour is an integer in the same BBGGRR order: QColor(1, 2, 3) gives 0x030201.
    EXPECT_EQ(storedAfterClose("BackgroundColor"), QString::number(0x030201));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(AppearanceTest, TheColourQuestionLeadsToTheImageColour) {
    // BSetColor first asks which colour to change. Pressing B21 ("Image") leads on to the colour
    // dialog.
    DialogScript script(
        {{QStringLiteral("DChoice"),
          [](QWidget* dialog) {
              EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vistorn"));
              dialog->findChild<QPushButton*>(QStringLiteral("B21"))->click(); // "Image"
          }},
         {QStringLiteral("DChooseColor"),
          [](QWidget* dialog) { Choose(dialog, QColor(200, 100, 50)); }}});
    run("BSetColor");
    EXPECT_EQ(script.met, QStringList({QStringLiteral("DChoice"), QStringLiteral("DChooseColor")}));
    EXPECT_EQ(imageColor(), QColor(200, 100, 50));
    // QColor(200, 100, 50) becomes 0x3264C8: 50 is 0x32 in the high byte and 200 is 0xC8 in the
    // low byte.
    EXPECT_EQ(window->ShowFull()->Show()->BackColor, 0x3264C8); // the full-screen show's too
    EXPECT_EQ(home.read(QStringLiteral("colors.dat")), SixteenLines("FFFFFF"));
    EXPECT_EQ(storedAfterClose("ShowColor"), QString::number(0x3264C8));
}

TEST_F(AppearanceTest, ClosingTheQuestionOrCancellingTheDialogChangesNothing) {
    const QColor tree = treeColor();
    const QColor image = imageColor();
    {
        // With no handlers, every dialog is dismissed. The colours stay as they were, colors.dat
        // is never created, and the stored font keeps its shipped value.
        DialogScript script({}); // every dialog is closed as its close box would
        run("BSetColor");
        run("SetImageBackgroundColor1");
        run("BSetFont");
        EXPECT_EQ(script.met,
                  QStringList({QStringLiteral("DChoice"), QStringLiteral("DChooseColor"),
                               QStringLiteral("DFont")}));
    }
    EXPECT_EQ(treeColor(), tree);
    EXPECT_EQ(imageColor(), image);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("colors.dat"))));
    EXPECT_EQ(storedAfterClose("Font"), QStringLiteral("Comic Sans MS++8+16777215+"));
}

TEST_F(AppearanceTest, AChosenFontReachesTheTreeTheDropDownCappedAndTheCaptions) {
    DialogScript script({{QStringLiteral("DFont"), [](QWidget* dialog) {
                              auto* fonts = static_cast<QFontDialog*>(dialog);
                              QFont font(QStringLiteral("DejaVu Sans"), 20);
                              font.setBold(true);
                              fonts->setCurrentFont(font);
                              fonts->accept();
                          }}});
    run("SetFont1");
    const QFont tree = window->findChild<QWidget*>(QStringLiteral("CtrlDir"))->font();
    EXPECT_EQ(tree.pointSize(), 20);
    EXPECT_TRUE(tree.bold());
    // The chosen font is 20 points, but the drop-down is held to 11.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("CtrlDirDropdown"))->font().pointSize(),
              11);
    // The font is stored as name+style+size+colour+; "B" marks bold.
    EXPECT_EQ(window->Group()->ThumbFont, QStringLiteral("DejaVu Sans+B+20+16777215+"));
    EXPECT_EQ(window->Group()->CurrentIndex, 0);
    EXPECT_EQ(storedAfterClose("Font"), QStringLiteral("DejaVu Sans+B+20+16777215+"));
}

TEST(CustomColors, AnUnwritableFileIsReportedAndLeftAsItWas) {
    test::TempFolder home;
    const QString file = home.write(QStringLiteral("colors.dat"), "ColorA=000000\r\n");
    // The folder is made read-only, so writing colors.dat must fail. PermissionsBind skips the
    // check where permissions are not enforced, and write access is given back so the temp folder
    // can be removed.
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (test::PermissionsBind()) {
        EXPECT_ANY_THROW(SaveCustomColors(file));
        EXPECT_EQ(home.read(QStringLiteral("colors.dat")), QByteArray("ColorA=000000\r\n"));
    }
    QFile::setPermissions(home.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
