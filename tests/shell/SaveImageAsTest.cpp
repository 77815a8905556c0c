#include "ImageFixtures.h"
#include "TempFolder.h"
#include "convert/TDConvertImage.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/Prompter.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// The main window's command, on a real folder with an edited image on screen.
class SaveImageAsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        widgets::Prompter::setAnswerer([](const widgets::Prompt&) {
            return widgets::PromptAnswer{QMessageBox::Yes, {}};
        });
        TDConvertImage::AskSaveFile = [this](QWidget*, const QString&, const QString&,
                                             const QString&) {
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        };
        imaging::saveImage(test::Colourful(640, 480), pictures.file("a.png").toStdString());
        QFile shipped(QStringLiteral(VISTORN_SOURCE_DIR "/data/app.inf"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray settings = shipped.readAll();
        settings.replace("Dir=/\r\n", "Dir=" + QFile::encodeName(pictures.path()) + "\r\n");
        home.write("app.inf", settings);
        window = std::make_unique<TDMain>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!window->Starting(), 3000);
        ASSERT_EQ(window->Group()->CurrentFile, pictures.file("a.png"));
        window->Viewer()->Act("FlipHoriz");
        ASSERT_TRUE(window->Viewer()->Modified);
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone(); // the viewer's decodes report to it
        window.reset();
        widgets::Prompter::setAnswerer({});
        TDConvertImage::AskSaveFile = {};
    }
    // Saves as through the menu; `inDialog` acts in the open dialog.
    void saveImageAs(const std::function<void(TDConvertImage&)>& inDialog) {
        auto* saveAs = window->findChild<TDConvertImage*>("DConvertImage");
        ASSERT_NE(saveAs, nullptr);
        QTimer::singleShot(0, saveAs, [saveAs, inDialog] {
            inDialog(*saveAs);
            if (saveAs->isVisible())
                saveAs->reject();
        });
        QAction* item = window->findChild<QAction*>("MSaveImageAs");
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }

    test::TempFolder home;
    test::TempFolder pictures;
    QStringList chosen; // answers of the save dialog, in turn
    std::unique_ptr<TDMain> window;
};

TEST_F(SaveImageAsCommandTest, TheEditedImageIsWrittenAndTheOriginalStaysSelectedAndEdited) {
    chosen = QStringList{pictures.file("a-copy")};
    QString copyShown;
    saveImageAs([&](TDConvertImage& saveAs) {
        copyShown = saveAs.windowTitle();
        saveAs.CmbFormat->setCurrentText("BMP");
        saveAs.BSave->click();
    });
    EXPECT_EQ(copyShown, "Save Image As");
    const imaging::Image written = imaging::loadImage(pictures.file("a-copy.bmp").toStdString());
    EXPECT_TRUE(written.samePixels(window->Viewer()->Picture()));
    EXPECT_FALSE(written.samePixels(test::Colourful(640, 480))); // the flip went into the file
    // The folder was read again, and the original is still the one shown, edits and all.
    EXPECT_EQ(window->Group()->Names, QStringList({"a-copy.bmp", "a.png"}));
    EXPECT_EQ(window->findChild<widgets::ThumbStrip*>("CtrlThumbs")->selectedIndex(), 1);
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.png"));
    EXPECT_TRUE(window->Viewer()->Modified);
    EXPECT_TRUE(window->Viewer()->FlipHoriz);
    EXPECT_TRUE(QDir(home.path()).entryList({"src.*", "tmp.*"}, QDir::Files).isEmpty());
}

TEST_F(SaveImageAsCommandTest, CancelLeavesTheFolderAndTheEditsAsTheyWere) {
    saveImageAs([](TDConvertImage& saveAs) { saveAs.reject(); });
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files), QStringList({"a.png"}));
    EXPECT_TRUE(window->Viewer()->Modified);
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.png"));
    EXPECT_TRUE(QDir(home.path()).entryList({"src.*", "tmp.*"}, QDir::Files).isEmpty());
}

TEST_F(SaveImageAsCommandTest, HelpOpensTheProgramsHelpWindowAtSavingAndConverting) {
    auto* help = window->findChild<TDHelp*>("DHelp");
    ASSERT_NE(help, nullptr);
    bool shown = false;
    saveImageAs([help, &shown](TDConvertImage& saveAs) {
        QTimer::singleShot(0, help, [help, &shown] {
            shown = help->isVisible();
            help->reject();
        });
        saveAs.BHelp->click();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(help->Topic(), "Saving and Converting Images");
}

} // namespace
