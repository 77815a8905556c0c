#include "ImageFixtures.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "convert/TDConvertImage.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

// The main window's command on a real folder: each test fills the folder and opens the
// window on it; message boxes are answered Yes and the save dialog from `chosen`.
class MainWindowSaveAs : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        TDConvertImage::AskSaveFile = [this](QWidget*, const QString&, const QString&,
                                             const QString&) {
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        };
    }
    // Opens the window on `pictures`, where `shown` is the first file and so on screen.
    void openWindow(const QString& shown) {
        test::UseHomeWithShippedSettings(home, pictures.path());
        // The help files a home holds, so the help opens rather than saying they are missing.
        for (const char* name : {"help.dat", "help.htm"}) {
            QFile help(QStringLiteral(VISTORN_SOURCE_DIR "/data/") + QString::fromLatin1(name));
            ASSERT_TRUE(help.open(QIODevice::ReadOnly));
            home.write(QString::fromLatin1(name), help.readAll());
        }
        window = std::make_unique<TDMain>();
        test::StartUp(*window);
        ASSERT_EQ(window->Group()->CurrentFile, pictures.file(shown));
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone(); // the viewer's decodes report to it
        window.reset();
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
    // Saves as `format` with its preselected colours to the next name in `chosen`.
    void saveImageAsFormat(const QString& format) {
        saveImageAs([format](TDConvertImage& saveAs) {
            saveAs.CmbFormat->setCurrentText(format);
            saveAs.BSave->click();
        });
    }

    test::TempFolder home;
    test::TempFolder pictures;
    QStringList chosen; // answers of the save dialog, in turn
    test::RecordingPrompter prompter{QMessageBox::Yes};
    std::unique_ptr<TDMain> window;
};

// An edited image on screen: a.png, flipped.
class SaveImageAsCommandTest : public MainWindowSaveAs {
protected:
    void SetUp() override {
        MainWindowSaveAs::SetUp();
        imaging::saveImage(test::Colourful(640, 480), pictures.file("a.png").toStdString());
        openWindow("a.png");
        if (HasFatalFailure())
            return;
        window->Viewer()->Act("FlipHoriz");
        ASSERT_TRUE(window->Viewer()->Modified());
    }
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
    EXPECT_TRUE(window->Viewer()->Modified());
    EXPECT_TRUE(window->Viewer()->FlipHoriz());
    EXPECT_TRUE(QDir(home.path()).entryList({"src.*", "tmp.*"}, QDir::Files).isEmpty());
}

TEST_F(SaveImageAsCommandTest, CancelLeavesTheFolderAndTheEditsAsTheyWere) {
    saveImageAs([](TDConvertImage& saveAs) { saveAs.reject(); });
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files), QStringList({"a.png"}));
    EXPECT_TRUE(window->Viewer()->Modified());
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

// Working copies never take the name of a file of the user's beside the program, and
// none is left behind.
TEST_F(SaveImageAsCommandTest, TheUsersOwnSrcAndTmpFilesBesideTheProgramStay) {
    const QStringList own{"src.bmp", "src.png", "tmp.bmp", "tmp.png"};
    for (const QString& name : own)
        home.write(name, "the user's own " + name.toUtf8());
    const QStringList before = QDir(home.path()).entryList(QDir::Files);
    chosen = QStringList{pictures.file("b")};
    int workingCopies = -1;
    saveImageAs([&](TDConvertImage& saveAs) {
        workingCopies = QDir(home.path()).entryList({"src.*"}, QDir::Files).size() - 2;
        saveAs.CmbFormat->setCurrentText("BMP");
        saveAs.BPreview->click();
        saveAs.CmbFormat->setCurrentText("PNG");
        saveAs.BPreview->click();
        saveAs.BSave->click();
    });
    EXPECT_EQ(workingCopies, 1);
    EXPECT_TRUE(QFileInfo::exists(pictures.file("b.png")));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), before);
    for (const QString& name : own)
        EXPECT_EQ(home.read(name), "the user's own " + name.toUtf8());
}

// A JPEG rotated on screen and saved as over itself: the file holds the turn once, and
// moving on does not apply it a second time.
TEST_F(MainWindowSaveAs, WritingOverTheFileOnScreenSettlesItsEdits) {
    const imaging::Image original = test::QuadrantPicture(64, 48);
    imaging::saveImage(original, pictures.file("a.jpg").toStdString(), {95, 0});
    imaging::saveImage(original, pictures.file("b.jpg").toStdString(), {95, 0});
    openWindow("a.jpg");
    ASSERT_FALSE(HasFatalFailure());
    window->Viewer()->Act("RotateRight");
    ASSERT_TRUE(window->Viewer()->Modified());

    chosen = QStringList{pictures.file("a.jpg")};
    saveImageAsFormat("JPG");
    ASSERT_EQ(prompter.prompts().size(), 1); // replace? Yes
    EXPECT_TRUE(prompter.prompts().front().text.contains("a.jpg"));
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("a.jpg"));
    EXPECT_FALSE(window->Viewer()->Modified());
    EXPECT_EQ(window->Viewer()->Rotation(), 0);

    window->findChild<QAction*>("MNextSlide")->trigger();
    EXPECT_EQ(window->Group()->CurrentFile, pictures.file("b.jpg"));
    EXPECT_EQ(prompter.prompts().size(), 1); // nothing left to settle
    const imaging::Image written = imaging::loadImage(pictures.file("a.jpg").toStdString());
    ASSERT_EQ(written.width(), 48);
    ASSERT_EQ(written.height(), 64);
    const imaging::Image turned = imaging::rotateClockwise(original, 1);
    for (const auto& [x, y] : {std::pair{6, 6}, {40, 6}, {6, 58}, {40, 58}})
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(written.pixel(x, y)[channel], turned.pixel(x, y)[channel], 12)
                << x << "," << y;
}

// "Exif\0\0" and a little-endian TIFF block whose one entry names the camera model.
std::vector<std::uint8_t> ExifWithModel(const std::string& model) {
    const auto count = std::uint8_t(model.size() + 1);
    std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0,    'I',  'I', 42, 0,     8,
                                   0,   0,   0,   1,   0, 0x10, 0x01, 2,   0,  count, 0,
                                   0,   0,   26,  0,   0, 0,    0,    0,   0,  0};
    exif.insert(exif.end(), model.begin(), model.end());
    exif.push_back(0);
    return exif;
}

QString CameraModel(const QString& path) {
    for (const auto& [name, value] : imaging::readImageInfo(path.toStdString()).lines)
        if (name == "Camera model")
            return QString::fromStdString(value);
    return {};
}

// An unedited quality-92 photo saved as a 24-bit BMP holds exactly the pixels on screen:
// the dialog converts from a lossless copy, not from a second JPEG encoding.
TEST_F(MainWindowSaveAs, AnUneditedJpegIsConvertedFromExactlyWhatIsShown) {
    imaging::saveImage(test::Colourful(640, 480), pictures.file("photo.jpg").toStdString(),
                       {92, 0});
    openWindow("photo.jpg");
    ASSERT_FALSE(HasFatalFailure());
    chosen = QStringList{pictures.file("photo.bmp")};
    QString colours;
    saveImageAs([&](TDConvertImage& saveAs) {
        saveAs.CmbFormat->setCurrentText("BMP");
        colours = saveAs.CmbColors->currentText();
        saveAs.BSave->click();
    });
    EXPECT_EQ(colours, "True Color (24 Bit)");
    const imaging::Image written = imaging::loadImage(pictures.file("photo.bmp").toStdString());
    EXPECT_TRUE(written.samePixels(window->Viewer()->Picture()));
    EXPECT_FALSE(window->Viewer()->Modified());
}

// The lossless copy keeps few colours in a small palette; the dialog still preselects by
// the depth the shown file stored (a colour JPEG: 24 bits).
TEST_F(MainWindowSaveAs, TheColoursOfferedFollowTheDepthOfTheShownFile) {
    imaging::Image blackAndWhite(64, 48, 3);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            std::fill_n(blackAndWhite.pixel(x, y), 3, (x / 16 + y / 16) % 2 ? 255 : 0);
    imaging::saveImage(blackAndWhite, pictures.file("chess.jpg").toStdString(), {92, 0});
    openWindow("chess.jpg");
    ASSERT_FALSE(HasFatalFailure());
    QStringList preselected;
    saveImageAs([&](TDConvertImage& saveAs) {
        for (const char* format : {"BMP", "PCX", "JPG"}) {
            saveAs.CmbFormat->setCurrentText(format);
            preselected << saveAs.CmbColors->currentText();
        }
    });
    EXPECT_EQ(preselected,
              QStringList({"True Color (24 Bit)", "256 Colors", "True Color (24 Bit)"}));
}

// A Display P3 photo with camera data: what can carry the metadata gets it all, the
// others get the colours in sRGB numbers.
TEST_F(MainWindowSaveAs, MetadataReachesTheFileAndProfileLessFormatsGetSRgb) {
    imaging::Image photo = test::QuadrantPicture(64, 48);
    photo.metadata().exif = ExifWithModel("Vistorn Test Camera");
    photo.metadata().icc = imaging::builtInProfile("p3");
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>a P3 photo</x:xmpmeta>";
    photo.metadata().xmp.assign(xmp.begin(), xmp.end());
    ASSERT_FALSE(photo.metadata().icc.empty());
    imaging::saveImage(photo, pictures.file("photo.jpg").toStdString(), {95, 0});
    ASSERT_EQ(CameraModel(pictures.file("photo.jpg")), "Vistorn Test Camera");
    openWindow("photo.jpg");
    ASSERT_FALSE(HasFatalFailure());
    const imaging::Image shown = window->Viewer()->Picture();

    chosen = QStringList{pictures.file("copy.jpg"), pictures.file("copy.bmp")};
    saveImageAsFormat("JPG");
    saveImageAsFormat("BMP");
    const imaging::Image jpeg = imaging::loadImage(pictures.file("copy.jpg").toStdString());
    EXPECT_EQ(jpeg.metadata().icc, photo.metadata().icc);
    EXPECT_EQ(jpeg.metadata().xmp, photo.metadata().xmp);
    EXPECT_EQ(CameraModel(pictures.file("copy.jpg")), "Vistorn Test Camera");

    const imaging::Image bmp = imaging::loadImage(pictures.file("copy.bmp").toStdString());
    EXPECT_TRUE(bmp.metadata().icc.empty());
    EXPECT_TRUE(bmp.samePixels(imaging::convertToSrgb(shown)));
    EXPECT_FALSE(bmp.samePixels(shown));
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

} // namespace
