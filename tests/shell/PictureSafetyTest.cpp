// Settling an edit never loses what the file holds: frames, pages, bit depth, a file
// replaced on disk; an edit that cannot be saved can always be discarded; a net change of
// nothing writes nothing.

#include "ImageFixtures.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "ViewerWithGroup.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "shell/ChangeSaving.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a fixture with ImageMagick; the arguments end with the output path.
void Magick(const QStringList& arguments) {
    QProcess convert;
    convert.start(QStringLiteral("convert"), arguments);
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
}

class PictureSafetyTest : public ::testing::Test, public test::ViewerWithGroup {
protected:
    // Opens the folder with the image `name` in it and shows that image.
    void show(const QString& name) {
        group->OpenFolder(folder.path());
        group->SelectImage(&strip, int(group->Files.indexOf(folder.file(name))));
        ASSERT_EQ(group->CurrentFile, folder.file(name));
        ASSERT_FALSE(viewer.Picture().empty()) << viewer.LoadError().toStdString();
    }
    bool settle(int policy, bool ask = true, bool allowCancel = true) {
        return ChangeSaving{&viewer, group, policy, 3, nullptr}.SettleChanges(ask, allowCancel);
    }

    // The texts asked so far, and the buttons the last prompt offered.
    QStringList prompts() const { return prompter.texts(); }
    QMessageBox::StandardButtons buttons() const {
        return prompter.prompts().isEmpty() ? QMessageBox::StandardButtons()
                                            : prompter.prompts().last().buttons;
    }

    test::RecordingPrompter prompter{QMessageBox::Yes};
};

// An animation or a document is never written back from the one frame on screen, under any
// policy; the user may keep the edit (for Save Image As) or discard it.
TEST_F(PictureSafetyTest, AFileOfSeveralFramesOrPagesIsNeverRewrittenFromOne) {
    Magick({"-size", "40x30", "xc:red", "xc:lime", "xc:blue", "-delay", "20",
            folder.file("moving.gif")});
    Magick({"-size", "40x30", "xc:red", "xc:lime", "xc:blue", folder.file("pages.tif")});
    for (const char* name : {"moving.gif", "pages.tif"}) {
        for (int policy : {0, 1, 2}) {
            for (auto choice : {QMessageBox::Cancel, QMessageBox::Discard}) {
                SCOPED_TRACE(std::string(name) + " policy " + std::to_string(policy));
                show(name);
                const QByteArray original = bytesOf(folder.file(name));
                viewer.Act("FlipHoriz");
                prompter.answer.button = choice;
                prompter.clear();
                const bool goesOn = settle(policy);
                EXPECT_EQ(bytesOf(folder.file(name)), original);
                ASSERT_EQ(prompts().size(), 1);
                EXPECT_TRUE(prompts().first().contains("3 frames or pages"))
                    << prompts().first().toStdString();
                EXPECT_TRUE(buttons().testFlag(QMessageBox::Discard));
                EXPECT_EQ(goesOn, choice == QMessageBox::Discard);
                EXPECT_EQ(viewer.Modified(), choice == QMessageBox::Cancel);
            }
        }
    }
}

// A file that ends early is shown in part; writing that part over it would lose the rest
// for good, whatever the policy, and a lossless turn cannot be made of it either.
TEST_F(PictureSafetyTest, AFileThatEndsEarlyIsNeverRewrittenFromThePartShown) {
    Magick({"-size", "300x200", "gradient:red-blue", folder.file("whole.jpg")});
    Magick({"-size", "300x200", "gradient:red-blue", folder.file("whole.png")});
    for (const char* name : {"cut.jpg", "cut.png"}) {
        const QByteArray whole = bytesOf(folder.file(
            QString::fromLatin1(name).replace(QLatin1String("cut"), QLatin1String("whole"))));
        QFile cut(folder.file(name));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.left(whole.size() * 97 / 100));
        cut.close();
    }
    for (const char* name : {"cut.jpg", "cut.png"}) {
        for (int policy : {0, 1, 2}) {
            SCOPED_TRACE(std::string(name) + " policy " + std::to_string(policy));
            show(name);
            ASSERT_TRUE(viewer.Incomplete());
            const QByteArray original = bytesOf(folder.file(name));
            viewer.Act("FlipHoriz");
            prompter.answer.button = QMessageBox::Discard;
            prompter.clear();
            EXPECT_TRUE(settle(policy));
            EXPECT_EQ(bytesOf(folder.file(name)), original);
            ASSERT_EQ(prompts().size(), 1);
            EXPECT_TRUE(prompts().first().contains("ends early"))
                << prompts().first().toStdString();
            EXPECT_TRUE(buttons().testFlag(QMessageBox::Discard));
            EXPECT_FALSE(viewer.Modified());
        }
    }
}

// 16 bits per channel go down to 8 only when the user says so, even under "Don't ask".
TEST_F(PictureSafetyTest, SixteenBitFilesAreAskedAboutBeforeLosingDepth) {
    Magick({"-size", "40x30", "gradient:red-blue", "-depth", "16", folder.file("deep.png")});
    Magick({"-size", "40x30", "gradient:red-blue", "-depth", "16", folder.file("deep.tif")});
    for (const char* name : {"deep.png", "deep.tif"}) {
        for (auto choice : {QMessageBox::No, QMessageBox::Yes}) {
            SCOPED_TRACE(name);
            show(name);
            const QByteArray original = bytesOf(folder.file(name));
            viewer.Act("FlipVert");
            prompter.answer.button = choice;
            prompter.clear();
            EXPECT_TRUE(settle(2));
            ASSERT_EQ(prompts().size(), 1);
            EXPECT_TRUE(prompts().first().contains("16 bits per channel"));
            EXPECT_EQ(bytesOf(folder.file(name)) == original, choice == QMessageBox::No);
            EXPECT_FALSE(viewer.Modified());
        }
    }
}

// Four quarter turns, two flips, or a flip and a turn undone the other way round (a mirror
// turns a turn back) are no change at all: not even a block-grid misfit JPEG (whose
// lossless turn is imperfect) is re-encoded, and nobody is asked.
TEST_F(PictureSafetyTest, ANetChangeOfNothingWritesNothing) {
    Magick({"-size", "643x479", "gradient:red-blue", "-sampling-factor", "2x2", "-quality", "92",
            folder.file("odd420.jpg")});
    Magick({"-size", "648x480", "gradient:lime-blue", "-sampling-factor", "2x1", "-quality", "92",
            folder.file("wide422.jpg")});
    test::WriteQuadrantPicture(folder.file("plain.png"), 64, 48);
    const QStringList turns{"RotateRight", "RotateRight", "RotateRight", "RotateRight"};
    const QStringList edits[] = {turns,
                                 {"FlipHoriz", "FlipHoriz"},
                                 {"FlipVert", "RotateRight", "FlipVert", "RotateRight"},
                                 {"RotateRight", "RotateLeft"}};
    for (const char* name : {"odd420.jpg", "wide422.jpg", "plain.png"}) {
        for (const QStringList& steps : edits) {
            for (int policy : {0, 1, 2}) {
                SCOPED_TRACE(std::string(name) + " " + steps.join(' ').toStdString());
                show(name);
                const QByteArray original = bytesOf(folder.file(name));
                const QDateTime written = QFileInfo(folder.file(name)).lastModified();
                for (const QString& step : steps)
                    viewer.Act(step);
                prompter.clear();
                EXPECT_TRUE(settle(policy));
                EXPECT_TRUE(prompts().isEmpty());
                EXPECT_EQ(bytesOf(folder.file(name)), original);
                EXPECT_EQ(QFileInfo(folder.file(name)).lastModified(), written);
                EXPECT_FALSE(viewer.Modified());
            }
        }
    }
}

// "Save Image ..." on an image nobody edited writes nothing, whatever its format.
TEST_F(PictureSafetyTest, SavingAnUneditedImageWritesNothing) {
    Magick({"-size", "40x30", "xc:red", "xc:lime", "-delay", "20", folder.file("moving.gif")});
    test::WriteQuadrantPicture(folder.file("still.png"), 64, 48);
    for (const char* name : {"moving.gif", "still.png"}) {
        SCOPED_TRACE(name);
        show(name);
        const QByteArray original = bytesOf(folder.file(name));
        EXPECT_TRUE(settle(0, false, false));
        EXPECT_EQ(bytesOf(folder.file(name)), original);
        EXPECT_TRUE(prompts().isEmpty());
    }
}

// A JPEG is known by its content: whatever it is called, a quarter turn is lossless.
TEST_F(PictureSafetyTest, AJpegUnderAnyNameIsTurnedLosslessly) {
    for (const char* name : {"photo.jpe", "photo.jif", "photo.jfif", "photo.JPEG"}) {
        SCOPED_TRACE(name);
        const QString path = folder.file(name);
        test::WriteQuadrantPicture(folder.file("source.jpg"), 64, 48);
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(folder.file("source.jpg"), path));
        EXPECT_TRUE(imaging::isJpegFile(path.toStdString()));
        show(name);
        const QByteArray original = bytesOf(path);
        viewer.Act("RotateRight");
        EXPECT_TRUE(settle(1));
        EXPECT_TRUE(prompts().isEmpty()); // lossless, so policy 1 does not ask
        const imaging::LosslessTransform steps[] = {imaging::LosslessTransform::Rotate90};
        const std::vector<std::uint8_t> before(original.begin(), original.end());
        const std::vector<std::uint8_t> expected = imaging::transformJpeg(before, steps);
        EXPECT_EQ(bytesOf(path), QByteArray(reinterpret_cast<const char*>(expected.data()),
                                            qsizetype(expected.size())));
        QFile::remove(path);
    }
    // And a PNG under a JPEG name stays a PNG when an edit is written back.
    test::WriteQuadrantPicture(folder.file("source.png"), 64, 48);
    ASSERT_TRUE(QFile::rename(folder.file("source.png"), folder.file("label.jpg")));
    EXPECT_FALSE(imaging::isJpegFile(folder.file("label.jpg").toStdString()));
    show("label.jpg");
    viewer.Act("Equalize");
    EXPECT_TRUE(settle(2));
    EXPECT_TRUE(bytesOf(folder.file("label.jpg")).startsWith("\x89PNG"));
}

// A lossless WebP has nothing but exact pixels to lose: an edit keeps it lossless.
TEST_F(PictureSafetyTest, ALosslessWebPStaysLossless) {
    const imaging::Image original = test::Colourful(61, 43);
    imaging::SaveOptions lossless;
    lossless.lossless = true;
    imaging::saveImage(original, folder.file("exact.webp").toStdString(), lossless);
    ASSERT_TRUE(imaging::isLosslessWebPFile(folder.file("exact.webp").toStdString()));
    show("exact.webp");
    viewer.Act("FlipHoriz");
    EXPECT_TRUE(settle(2));
    EXPECT_TRUE(imaging::isLosslessWebPFile(folder.file("exact.webp").toStdString()));
    const imaging::Image saved = imaging::loadImage(folder.file("exact.webp").toStdString());
    EXPECT_TRUE(saved.samePixels(imaging::mirrorHorizontally(original)));
}

// An edit is never written into a file that is no longer the one it was made on.
TEST_F(PictureSafetyTest, AFileReplacedOnDiskIsNeverWrittenOver) {
    test::WriteQuadrantPicture(folder.file("photo.jpg"), 64, 48);
    test::WriteQuadrantPicture(folder.file("other.jpg"), 80, 64);
    for (auto choice : {QMessageBox::Cancel, QMessageBox::Discard}) {
        show("photo.jpg");
        viewer.Act("RotateRight");
        // Another program puts a different picture under the same name.
        QFile::remove(folder.file("photo.jpg"));
        ASSERT_TRUE(QFile::copy(folder.file("other.jpg"), folder.file("photo.jpg")));
        const QByteArray replaced = bytesOf(folder.file("photo.jpg"));
        prompter.answer.button = choice;
        prompter.clear();
        EXPECT_EQ(settle(2), choice == QMessageBox::Discard);
        EXPECT_EQ(bytesOf(folder.file("photo.jpg")), replaced);
        ASSERT_EQ(prompts().size(), 1);
        EXPECT_TRUE(prompts().first().contains("changed on disk"));
        EXPECT_EQ(viewer.Modified(), choice == QMessageBox::Cancel);
    }
}

// An edit that cannot be saved traps nobody: Discard lets the user move on.
TEST_F(PictureSafetyTest, AnEditThatCannotBeSavedCanBeDiscarded) {
    // A cursor: an icon file with type 2, which Vistorn reads but does not write.
    imaging::Image picture(32, 32, 4);
    std::fill(picture.data(), picture.data() + picture.byteCount(), std::uint8_t(200));
    std::vector<std::uint8_t> cursor = imaging::encodeImage(picture, "ico");
    cursor[2] = 2;
    folder.write(
        QStringLiteral("arrow.cur"),
        QByteArray(reinterpret_cast<const char*>(cursor.data()), qsizetype(cursor.size())));
    show("arrow.cur");
    viewer.Act("Equalize");
    prompter.answer.button = QMessageBox::Cancel;
    EXPECT_FALSE(settle(2));
    EXPECT_TRUE(viewer.Modified());
    prompter.answer.button = QMessageBox::Discard;
    EXPECT_TRUE(settle(2));
    EXPECT_FALSE(viewer.Modified());
    EXPECT_EQ(prompts().size(), 2);
    EXPECT_TRUE(prompts().first().contains("cannot write .cur files"));
}

// With nothing on screen there is nothing to edit, so nothing waits to be saved.
TEST_F(PictureSafetyTest, EditsOfAnEmptyViewerMarkNothing) {
    for (const char* action : {"RotateRight", "FlipHoriz", "Equalize", "Crop"}) {
        viewer.Act(action);
        EXPECT_FALSE(viewer.Modified()) << action;
    }
    viewer.ApplyGamma(1.2);
    EXPECT_FALSE(viewer.Modified());
}

} // namespace
