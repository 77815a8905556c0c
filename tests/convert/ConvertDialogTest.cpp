/*
 * Drives the Save Image As dialog through the fixture's run(). run() acts inside the open dialog
 * from a zero-delay timer and cancels the dialog if it is still open. The tests check format and
 * colour choices, the quality, smoothing and size boxes, and what Preview and Save produce.
 * Save-dialog answers come from chosen and are recorded in asked, and message boxes go to
 * prompter. leftInHome() shows whether working files were removed. One dialog object serves every
 * run in a test, so one test checks that no format carries over between runs.
 */
#include "ConvertDialogFixture.h"

using namespace vistorn;
using vistorn::test::ColoursOf;
using vistorn::test::ConvertDialogTest;

namespace {

TEST_F(ConvertDialogTest, TheSourceExtensionChoosesTheFormatOnlyWhenTheListHasIt) {
    struct Case {
        const char* file;
        const char* format; // "" none
        bool saveable;
    };
    const Case cases[] = {
        {"photo.jpeg", "", false}, {"scan.tif", "", false},   {"photo.JPG", "JPG", true},
        {"logo.gif", "GIF", true}, {"shot.png", "PNG", true}, {"noextension", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int colourCount = -1;
        bool previewEnabled = true;
        QString previewShown;
        // inDialog never saves, so every case ends in Cancel and run returns false.
        const bool written = run(pictures.file(c.file), [&] {
            colourCount = dialog.CmbColors->count();
            previewEnabled = dialog.BPreview->isEnabled();
            EXPECT_EQ(dialog.CmbFormat->currentText(), QString::fromLatin1(c.format));
            EXPECT_EQ(dialog.BSave->isEnabled(), c.saveable);
            // A preselected format already has a preview when the dialog opens; without a format
            // there is no preview.
            EXPECT_EQ(dialog.CtrlImage2->image().isNull(), !c.saveable);
            // Clicking Save anyway (the default button) must not close the dialog.
            if (!c.saveable) {
                // The slot is called directly because click() on a disabled button does nothing.
                dialog.BSaveClick();
                EXPECT_TRUE(dialog.isVisible());
            }
        });
        EXPECT_FALSE(written);
        EXPECT_EQ(colourCount > 0, c.saveable);
        EXPECT_EQ(previewEnabled, c.saveable);
        // The format list keeps all six entries whatever the source.
        EXPECT_EQ(dialog.CmbFormat->count(), 6);
    }
    // Even the forced Save never reached the save dialog.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(leftInHome().isEmpty());
}

TEST_F(ConvertDialogTest, AFormatOfAnEarlierRunIsNotTakenOver) {
    // The same dialog object serves both runs, and the second run must drop the .png of the first.
    run(pictures.file("a.png"), [] {});
    EXPECT_EQ(dialog.TargetExt(), ".png");
    run(pictures.file("b.jpeg"), [&] {
        EXPECT_TRUE(dialog.TargetExt().isEmpty());
        EXPECT_FALSE(dialog.BSave->isEnabled());
    });
}

TEST_F(ConvertDialogTest, ChoosingAFormatFillsItsColoursWithTheDefaultSelected) {
    struct Case {
        const char* format;
        int choices;
        const char* preselected;
        const char* extension;
        bool jpegOptions;
    };
    const Case cases[] = {
        {"BMP", 6, "True Color (24 Bit)", ".bmp", false},
        {"GIF", 3, "256 Colors", ".gif", false},
        {"JPG", 2, "True Color (24 Bit)", ".jpg", true},
        {"PCX", 4, "256 Colors", ".pcx", false},
        {"PNG", 6, "True Color (24 Bit)", ".png", false},
        {"TGA", 6, "True Color (24 Bit)", ".tga", false},
    };
    // photo.jpeg preselects nothing, and all six formats are chosen in turn within one run, so
    // each choice also replaces the previous format's colour list.
    run(pictures.file("photo.jpeg"), [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.format);
            chooseFormat(c.format);
            EXPECT_EQ(dialog.CmbColors->count(), c.choices);
            EXPECT_EQ(dialog.CmbColors->currentText(), QString::fromLatin1(c.preselected));
            EXPECT_EQ(dialog.TargetExt(), QString::fromLatin1(c.extension));
            // Only JPG shows the quality and smoothing group.
            EXPECT_EQ(dialog.QualityGroup->isVisible(), c.jpegOptions);
            EXPECT_TRUE(dialog.BSave->isEnabled());
        }
    });
}

TEST_F(ConvertDialogTest, TheDefaultColoursFollowTheDepthOfTheShownImage) {
    // A one-channel image with grey levels 0 to 252 in steps of 4.
    imaging::Image grey(64, 48, 1);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            *grey.pixel(x, y) = std::uint8_t(x * 4);
    // run() would write a PNG copy, so the JPG copy and the timer are set up by hand.
    const QString copy = makeCopy(grey, "jpg");
    QString preselected;
    QTimer::singleShot(0, &dialog, [&] {
        preselected = dialog.CmbColors->currentText();
        // reject() closes the dialog, so Execute returns.
        dialog.reject();
    });
    dialog.Execute(pictures.file("grey.jpg"), copy);
    EXPECT_EQ(preselected, "256 Colors (Grayscale)");
}

TEST_F(ConvertDialogTest, QualityAndSmoothingBoxesAreCappedAndTheHintsFollow) {
    struct Case {
        const char* quality; // typed
        const char* smoothing;
        const char* qualityShown;
        int qualityBar;
        int smoothingBar;
        const char* qualityHint;
        const char* smoothingHint;
    };
    // Typed 150 is capped to 100; 40 is still low quality and 41 is average. With low quality,
    // smoothing below 25 brings the hint. Smoothing 999 moves its bar to 100, and empty boxes set
    // both bars to 0 and give the low-quality hints.
    const Case cases[] = {
        {"150", "0", "100", 100, 0, "High Quality, Large File", ""},
        {"40", "24", "40", 40, 24, "Low Quality, Small File", "Recommend more smoothing"},
        {"40", "25", "40", 40, 25, "Low Quality, Small File", ""},
        {"41", "0", "41", 41, 0, "Average Quality/Size", ""},
        {"75", "999", "75", 75, 100, "Average Quality/Size", ""},
        {"", "", "", 0, 0, "Low Quality, Small File", "Recommend more smoothing"},
    };
    run(pictures.file("photo.jpg"), [&] {
        // These are JPG's defaults on opening, since photo.jpg preselects JPG.
        EXPECT_EQ(dialog.EdQuality->text(), "85");
        EXPECT_EQ(dialog.EdSmoothing->text(), "0");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.quality);
            dialog.EdQuality->setText(QString::fromLatin1(c.quality));
            dialog.EdSmoothing->setText(QString::fromLatin1(c.smoothing));
            EXPECT_EQ(dialog.EdQuality->text(), QString::fromLatin1(c.qualityShown));
            EXPECT_EQ(dialog.CtrlQuality->value(), c.qualityBar);
            EXPECT_EQ(dialog.CtrlSmoothing->value(), c.smoothingBar);
            EXPECT_LE(dialog.EdSmoothing->text().toInt(), 100);
            EXPECT_EQ(dialog.LQuality->text(), QString::fromLatin1(c.qualityHint));
            EXPECT_EQ(dialog.LSmoothing->text(), QString::fromLatin1(c.smoothingHint));
        }
        // Moving a bar writes its box.
        dialog.CtrlQuality->setValue(30);
        // Smoothing is still empty from the last case, so the hint reappears with quality 30.
        EXPECT_EQ(dialog.EdQuality->text(), "30");
        EXPECT_EQ(dialog.LQuality->text(), "Low Quality, Small File");
        EXPECT_EQ(dialog.LSmoothing->text(), "Recommend more smoothing");
    });
}

TEST_F(ConvertDialogTest, ProportionalSizeBoxesFollowEachOtherOnce) {
    run(pictures.file("photo.png"), [&] {
        EXPECT_EQ(dialog.EdWidth->text(), "640");
        EXPECT_EQ(dialog.EdHeight->text(), "480");
        // The dialog opens in No resize mode with the size boxes hidden.
        EXPECT_TRUE(dialog.EdWidth->isHidden());
        dialog.RBProportional->click();
        EXPECT_EQ(dialog.ResizeMode(), 1);
        EXPECT_FALSE(dialog.EdWidth->isHidden());
        EXPECT_FALSE(dialog.LHeight->isHidden());
        // The typed box keeps its text and only the other box follows, so the two do not echo each
        // other. For 640×480, width 100 gives height 75 and back, and an empty width gives height
        // 0.
        const struct {
            QLineEdit* typedIn;
            const char* typed;
            QLineEdit* other;
            const char* shown;
        } cases[] = {
            {dialog.EdWidth, "100", dialog.EdHeight, "75"},
            {dialog.EdHeight, "75", dialog.EdWidth, "100"},
            {dialog.EdWidth, "321", dialog.EdHeight, "241"}, // 240.75 rounds up
            {dialog.EdWidth, "", dialog.EdHeight, "0"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            c.typedIn->setText(QString::fromLatin1(c.typed));
            EXPECT_EQ(c.other->text(), QString::fromLatin1(c.shown));
            EXPECT_EQ(c.typedIn->text(), QString::fromLatin1(c.typed));
        }
        dialog.RBNonProportional->click();
        EXPECT_EQ(dialog.ResizeMode(), 2);
        // In exact mode the height stays at the 0 left by the last case.
        dialog.EdWidth->setText("50");
        EXPECT_EQ(dialog.EdHeight->text(), "0");
        dialog.RBNoResize->click();
        EXPECT_EQ(dialog.ResizeMode(), 4);
        EXPECT_TRUE(dialog.EdWidth->isHidden());
        // Hiding the boxes keeps what was typed.
        EXPECT_EQ(dialog.EdWidth->text(), "50");
    });
}

TEST_F(ConvertDialogTest, AnImageWithoutSizeCannotBeConverted) {
    // Prepare is called without Execute and with a 0×0 size, and CmbFormatChange then applies the
    // .png format by hand.
    dialog.Prepare(pictures.file("empty.png"), 0, 0, ".png");
    dialog.CmbFormatChange();
    EXPECT_FALSE(dialog.CanConvert());
    EXPECT_FALSE(dialog.BSave->isEnabled());
    dialog.RBProportional->click();
    dialog.EdWidth->setText("100");
    // With no proportions to follow, the height stays 0.
    EXPECT_EQ(dialog.EdHeight->text(), "0");
}

TEST_F(ConvertDialogTest, PreviewShowsTheConvertedImageAndLeavesNoFileBehind) {
    struct Case {
        const char* format;
        const char* colours;
        QRadioButton* TDConvertImage::*mode;
        const char* width;
        const char* height; // none: left to the proportions
        QSize shown;
        int mostColours;
    };
    // mostColours is only an upper bound; 1 << 24 puts no real limit on true colour.
    const Case cases[] = {
        {"BMP", "Black and White", &TDConvertImage::RBNoResize, "640", "480", {640, 480}, 2},
        {"GIF",
         "16 Colors (Optimized)",
         &TDConvertImage::RBProportional,
         "100",
         nullptr,
         {100, 75},
         16},
        {"PCX", "256 Colors", &TDConvertImage::RBNoResize, "640", "480", {640, 480}, 256},
        {"JPG",
         "True Color (24 Bit)",
         &TDConvertImage::RBProportional,
         "320",
         nullptr,
         {320, 240},
         1 << 24},
        {"PNG",
         "True Color (24 Bit)",
         &TDConvertImage::RBNonProportional,
         "64",
         "480",
         {64, 480},
         1 << 24},
        // "Do not resize" keeps the image's size, whatever the boxes held.
        {"TGA", "256 Colors", &TDConvertImage::RBNoResize, "32", "24", {640, 480}, 256},
    };
    run(pictures.file("photo.jpeg"), [&] {
        EXPECT_TRUE(dialog.CtrlImage2->image().isNull()); // no format, nothing to preview
        for (const Case& c : cases) {
            SCOPED_TRACE(c.format);
            chooseFormat(c.format);
            dialog.CmbColors->setCurrentText(c.colours);
            (dialog.*c.mode)->click();
            dialog.EdWidth->setText(c.width);
            if (c.height)
                dialog.EdHeight->setText(c.height);
            // Each preview must leave no working file in home and raise no message box.
            dialog.BPreview->click();
            const QImage preview = dialog.CtrlImage2->image();
            ASSERT_FALSE(preview.isNull());
            EXPECT_EQ(preview.size(), c.shown);
            EXPECT_LE(ColoursOf(preview).size(), c.mostColours);
            EXPECT_TRUE(leftInHome().isEmpty()) << leftInHome().join(", ").toStdString();
            EXPECT_TRUE(prompter.prompts().isEmpty());
        }
        // Black and white must use both colours, not just stay within two.
        const QSet<QRgb> blackAndWhite{0x000000, 0xFFFFFF};
        chooseFormat("BMP");
        dialog.CmbColors->setCurrentText("Black and White");
        dialog.BPreview->click();
        EXPECT_EQ(ColoursOf(dialog.CtrlImage2->image()), blackAndWhite);
        // The shown image is the source, untouched by the previews.
        EXPECT_GT(ColoursOf(dialog.CtrlImage->image()).size(), 1000);
    });
}

TEST_F(ConvertDialogTest, APreviewThatCannotBeWrittenIsReportedAndLeavesNothing) {
    run(pictures.file("photo.png"), [&] {
        // A missing program folder makes the preview's working file unwritable.
        SetAppDir(home.file("missing/"));
        dialog.BPreview->click();
        ASSERT_EQ(prompter.prompts().size(), 1);
        EXPECT_EQ(prompter.prompts().front().kind, platform::Prompt::Kind::Error);
        EXPECT_TRUE(dialog.CtrlImage2->image().isNull());
        EXPECT_TRUE(dialog.isVisible());
    });
    // The failed write must not have created the folder.
    EXPECT_FALSE(QFileInfo::exists(home.file("missing")));
    EXPECT_TRUE(leftInHome().isEmpty());
}

TEST_F(ConvertDialogTest, CancelWritesNothing) {
    chosen << pictures.file("never");
    // chosen holds an answer, but the dialog is cancelled before Save, so the save dialog is never
    // asked.
    EXPECT_FALSE(run(pictures.file("photo.png"), [] {}));
    EXPECT_TRUE(asked.isEmpty());
    // Cancel in the save dialog.
    chosen.clear();
    // With chosen empty, the save-dialog hook returns an empty name, as its Cancel would.
    EXPECT_FALSE(run(pictures.file("photo.png"), [&] { dialog.BSave->click(); }));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(QDir(pictures.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftInHome().isEmpty());
}

// Bits per pixel of a BMP file: bytes 28-29 of its header, little-endian.
int BmpBits(const QByteArray& file) {
    // The quint8 casts stop a byte of 128 or more from sign-extending through the OR. Files of 29
    // bytes or fewer give -1.
    return file.size() > 29 ? quint8(file[28]) | quint8(file[29]) << 8 : -1;
}

TEST_F(ConvertDialogTest, SaveWritesTheChosenFormatColoursAndSize) {
    struct Case {
        const char* format;
        const char* colours;
        QRadioButton* TDConvertImage::*mode;
        const char* width;
        const char* height;
        const char* answered; // the name given in the save dialog
        const char* written;
        QSize size;
        int depth;
    };
    // A name without an extension gets the format's extension. A different extension is kept and
    // the format's is appended, as in x.png.bmp, while a matching one is kept whatever its case,
    // as in g.GIF. The GIF case types only the height, and the proportions give width 160.
    const Case cases[] = {
        {"BMP",
         "16 Colors",
         &TDConvertImage::RBNoResize,
         "640",
         "480",
         "out",
         "out.bmp",
         {640, 480},
         4},
        {"BMP",
         "Black and White",
         &TDConvertImage::RBProportional,
         "100",
         nullptr,
         "bw.bmp",
         "bw.bmp",
         {100, 75},
         1},
        {"BMP",
         "True Color (24 Bit)",
         &TDConvertImage::RBNonProportional,
         "50",
         "60",
         "x.png",
         "x.png.bmp",
         {50, 60},
         24},
        {"GIF",
         "256 Colors (Grayscale)",
         &TDConvertImage::RBProportional,
         nullptr,
         "120",
         "g.GIF",
         "g.GIF",
         {160, 120},
         8},
        {"PNG",
         "16 Colors",
         &TDConvertImage::RBNoResize,
         "640",
         "480",
         "p",
         "p.png",
         {640, 480},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        chosen = QStringList{pictures.file(c.answered)};
        const bool written = run(pictures.file("photo.jpg"), [&] {
            chooseFormat(c.format);
            dialog.CmbColors->setCurrentText(c.colours);
            (dialog.*c.mode)->click();
            if (c.width)
                dialog.EdWidth->setText(c.width);
            if (c.height)
                dialog.EdHeight->setText(c.height);
            dialog.BSave->click();
        });
        ASSERT_TRUE(written);
        EXPECT_EQ(dialog.TargetFile(), pictures.file(c.written));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.front().at(0), "Save File As");
        // The save dialog proposes the source's base name in the same folder, with the chosen
        // format's lower-case extension.
        EXPECT_EQ(asked.front().at(1),
                  pictures.file("photo") + QStringLiteral(".") + QString(c.format).toLower());
        EXPECT_TRUE(asked.front().at(2).contains("*." + QString(c.format).toLower()));
        // Cleared so that the next case's single question is counted alone.
        asked.clear();
        const imaging::ImageInfo info = imaging::readImageInfo(dialog.TargetFile().toStdString());
        EXPECT_EQ(QSize(info.width, info.height), c.size);
        EXPECT_EQ(info.depth, c.depth);
        EXPECT_TRUE(leftInHome().isEmpty());
    }
    // The BMP header itself must record 4 and 1 bits per pixel.
    EXPECT_EQ(BmpBits(pictures.read("out.bmp")), 4);
    EXPECT_EQ(BmpBits(pictures.read("bw.bmp")), 1);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(ConvertDialogTest, JpegQualityReachesTheFile) {
    qint64 sizes[2] = {};
    const int qualities[2] = {10, 95};
    for (int i = 0; i < 2; ++i) {
        // Each quality writes its own file, so the two sizes can be compared.
        chosen = QStringList{pictures.file(QStringLiteral("q%1").arg(i))};
        ASSERT_TRUE(run(pictures.file("photo.png"), [&] {
            chooseFormat("JPG");
            dialog.CtrlQuality->setValue(qualities[i]);
            dialog.BSave->click();
        }));
        sizes[i] = QFileInfo(dialog.TargetFile()).size();
    }
    // Quality 95 must give more than twice the bytes of quality 10.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}

TEST_F(ConvertDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    const QString target = pictures.write("old.bmp", "keep me");
    prompter.answer.button = QMessageBox::No;
    // After the No, the save dialog is asked again with the refused name, and since chosen is used
    // up, it is cancelled.
    chosen = QStringList{target}; // refused, then the save dialog is cancelled
    EXPECT_FALSE(run(pictures.file("photo.bmp"), [&] { dialog.BSave->click(); }));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(1).at(1), target);
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_TRUE(prompter.prompts().front().text.contains("old.bmp"));
    EXPECT_EQ(pictures.read("old.bmp"), "keep me");

    // The answer is Yes this time. "old" gets .bmp and so hits the existing file, and the prompt
    // count rises to two.
    prompter.answer.button = QMessageBox::Yes;
    chosen = QStringList{pictures.file("old")};
    EXPECT_TRUE(run(pictures.file("photo.bmp"), [&] { dialog.BSave->click(); }));
    EXPECT_EQ(prompter.prompts().size(), 2);
    // Every BMP file starts with BM, so the old text was replaced.
    EXPECT_EQ(pictures.read("old.bmp").left(2), "BM");
}

TEST_F(ConvertDialogTest, HelpAsksTheCallerForTheSavingAndConvertingTopic) {
    QStringList topics;
    // The help callback passed to the constructor receives the topic when Help is clicked.
    TDConvertImage withHelp(nullptr, [&topics](const QString& topic) { topics << topic; });
    withHelp.BHelp->click();
    EXPECT_EQ(topics, QStringList{"Saving and Converting Images"});
    dialog.BHelp->click(); // handed no help: nothing to open, nothing to fail
}

} // namespace
