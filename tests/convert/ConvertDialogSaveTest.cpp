// What Save and Preview of the Save Image As dialog leave behind: the size "Do not
// resize" writes, the user's own files in the program's folder, a save that fails, the
// file size the preview shows.

#include "ConvertDialogFixture.h"
#include "convert/SaveFormats.h"

#include <cstdlib>

using namespace vistorn;
using vistorn::test::ColoursOf;
using vistorn::test::ConvertDialogTest;

namespace {

// Typing a size in another mode and then choosing "Do not resize image." writes the
// image at its own size; the boxes keep what was typed for when the mode comes back.
TEST_F(ConvertDialogTest, DoNotResizeSavesAtTheImagesOwnSize) {
    struct Case {
        const char* name;
        QRadioButton* TDConvertImage::*typedIn;
        const char* width;
        const char* height;
    };
    const Case cases[] = {
        {"proportional", &TDConvertImage::RBProportional, "100", nullptr},
        {"exact", &TDConvertImage::RBNonProportional, "100", "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = QStringList{pictures.file(c.name)};
        QSize previewed;
        ASSERT_TRUE(run(pictures.file("photo.png"), [&] {
            chooseFormat("PNG");
            (dialog.*c.typedIn)->click();
            dialog.EdWidth->setText(c.width);
            if (c.height)
                dialog.EdHeight->setText(c.height);
            dialog.RBNoResize->click();
            dialog.BPreview->click();
            previewed = dialog.CtrlImage2->image().size();
            dialog.BSave->click();
        }));
        EXPECT_EQ(previewed, QSize(640, 480));
        const imaging::ImageInfo info = imaging::readImageInfo(dialog.TargetFile().toStdString());
        EXPECT_EQ(QSize(info.width, info.height), QSize(640, 480));
        EXPECT_EQ(dialog.EdWidth->text(), c.width);
    }
}

// The preview's working file gets a name of its own: a user's tmp.bmp beside the program
// is neither written over nor deleted.
TEST_F(ConvertDialogTest, PreviewLeavesTheUsersOwnTmpFilesAlone) {
    const QStringList own{"tmp.bmp", "tmp.gif", "tmp.jpg"};
    for (const QString& name : own)
        home.write(name, "the user's own " + name.toUtf8());
    run(pictures.file("photo.png"), [&] {
        for (const char* format : {"BMP", "GIF", "JPG"}) {
            chooseFormat(format);
            dialog.BPreview->click();
            EXPECT_FALSE(dialog.CtrlImage2->image().isNull());
        }
    });
    EXPECT_TRUE(prompter.prompts().isEmpty());
    for (const QString& name : own)
        EXPECT_EQ(home.read(name), "the user's own " + name.toUtf8());
    EXPECT_EQ(leftInHome(), own);
}

// A save that cannot be written is reported over the open dialog, which keeps every
// choice, so the next Save only needs another name.
TEST_F(ConvertDialogTest, AFailedSaveKeepsTheDialogOpenWithTheChoices) {
    chosen = QStringList{pictures.file("no such folder/out"), pictures.file("out")};
    struct Seen {
        bool open = false;
        QString format, colours, width, height, quality;
        bool proportional = false;
    } afterFailure;
    const bool written = run(pictures.file("photo.png"), [&] {
        chooseFormat("JPG");
        dialog.CmbColors->setCurrentText("256 Colors (Grayscale)");
        dialog.RBProportional->click();
        dialog.EdWidth->setText("100");
        dialog.EdQuality->setText("40");
        dialog.BSave->click();
        ASSERT_EQ(prompter.prompts().size(), 1);
        afterFailure = {dialog.isVisible(),
                        dialog.CmbFormat->currentText(),
                        dialog.CmbColors->currentText(),
                        dialog.EdWidth->text(),
                        dialog.EdHeight->text(),
                        dialog.EdQuality->text(),
                        dialog.RBProportional->isChecked()};
        dialog.BSave->click();
    });
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.prompts().front().kind, platform::Prompt::Kind::Error);
    EXPECT_TRUE(prompter.prompts().front().text.contains("out.jpg"));
    EXPECT_TRUE(afterFailure.open);
    EXPECT_EQ(afterFailure.format, "JPG");
    EXPECT_EQ(afterFailure.colours, "256 Colors (Grayscale)");
    EXPECT_TRUE(afterFailure.proportional);
    EXPECT_EQ(afterFailure.width, "100");
    EXPECT_EQ(afterFailure.height, "75");
    EXPECT_EQ(afterFailure.quality, "40");
    // The second Save wrote the file with the choices of the first.
    ASSERT_TRUE(written);
    EXPECT_EQ(dialog.TargetFile(), pictures.file("out.jpg"));
    const imaging::Image saved = imaging::loadImage(pictures.file("out.jpg").toStdString());
    EXPECT_EQ(saved.width(), 100);
    EXPECT_EQ(saved.height(), 75);
    EXPECT_TRUE(saved.isGrey());
    EXPECT_FALSE(QFileInfo::exists(pictures.file("no such folder")));
    EXPECT_TRUE(leftInHome().isEmpty());
}

// The size shown under the preview is the size of the file Save then writes with the
// same choices, whatever the format, quality, size and colours.
TEST_F(ConvertDialogTest, ThePreviewShowsTheSizeOfTheFileSaveWrites) {
    struct Case {
        const char* name;
        const char* format;
        const char* colours; // none: the format's default
        int quality;         // 0: left at its default
        const char* width;   // none: not resized
    };
    const Case cases[] = {
        {"low", "JPG", nullptr, 20, nullptr},
        {"high", "JPG", nullptr, 95, nullptr},
        {"grey", "JPG", "256 Colors (Grayscale)", 0, nullptr},
        {"full", "PNG", nullptr, 0, nullptr},
        {"small", "PNG", nullptr, 0, "160"},
        {"fewer", "BMP", "16 Colors", 0, nullptr},
        {"gif", "GIF", "256 Colors", 0, "320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = QStringList{pictures.file(c.name)};
        QString shown;
        qint64 previewed = -1;
        ASSERT_TRUE(run(pictures.file("photo.png"), [&] {
            chooseFormat(c.format);
            if (c.colours)
                dialog.CmbColors->setCurrentText(c.colours);
            if (c.quality)
                dialog.CtrlQuality->setValue(c.quality);
            if (c.width) {
                dialog.RBProportional->click();
                dialog.EdWidth->setText(c.width);
            }
            dialog.BPreview->click();
            shown = dialog.LFileSize->text();
            previewed = dialog.PreviewFileSize();
            dialog.BSave->click();
        }));
        const qint64 saved = QFileInfo(dialog.TargetFile()).size();
        ASSERT_GT(saved, 0);
        EXPECT_LE(std::abs(previewed - saved), saved / 100) << previewed << " vs " << saved;
        EXPECT_EQ(shown, FileSizeText(previewed));
    }
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(leftInHome().isEmpty());
}

// No size is shown while no preview is: before the first run, between runs, when there
// is no format to preview in, and after a preview that failed.
TEST_F(ConvertDialogTest, TheFileSizeIsEmptyWithoutAPreview) {
    const auto empty = [this] {
        return dialog.LFileSize->text().isEmpty() && dialog.PreviewFileSize() == -1;
    };
    EXPECT_TRUE(empty());
    bool shownWithPreview = false;
    run(pictures.file("a.png"), [&] { shownWithPreview = !dialog.LFileSize->text().isEmpty(); });
    EXPECT_TRUE(shownWithPreview);
    EXPECT_TRUE(empty());

    bool emptyWithoutFormat = false;
    run(pictures.file("b.jpeg"), [&] {
        emptyWithoutFormat = empty();
        dialog.BPreviewClick(); // no format chosen: nothing to preview
        emptyWithoutFormat = emptyWithoutFormat && empty();
    });
    EXPECT_TRUE(emptyWithoutFormat);

    bool emptyAfterFailure = false;
    run(pictures.file("c.png"), [&] {
        ASSERT_FALSE(empty());
        SetAppDir(home.file("missing/"));
        dialog.BPreview->click();
        emptyAfterFailure = empty();
    });
    EXPECT_TRUE(emptyAfterFailure);
    EXPECT_EQ(prompter.prompts().size(), 1);
}

} // namespace
