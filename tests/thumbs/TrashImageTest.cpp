// Deleting to the Trash and putting the image back, on a real file system with a Trash of
// the test's own.

#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "TrashHome.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "platform/NativeNames.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vistorn;

namespace {

// The listing order of the five files; trashed and restored items are checked against it by
// position.
const QStringList fiveNames = {"1.png", "2.png", "3.png", "4.png", "5.png"};

// Members are built in declaration order, so trashHome has pointed HOME and XDG_DATA_HOME at its
// temporary folder before SetUp makes the group, and it is destroyed last, restoring the
// environment after everything else.
class TrashImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        group = new KvImageGroup(cacheHome.path() + "cache/");
        group->Attach(&view, &strip);
    }
    void TearDown() override {
        group->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Pictures of distinct greys, so a thumbnail shows whose it is.
    void fill(const QStringList& names) {
        // Greys 20, 60, 100, 140 and 180 are forty apart, far beyond the tolerance of 4 used when
        // comparing thumbnails.
        int grey = 20;
        for (const QString& name : names) {
            imaging::Image image(40, 30, 3);
            std::fill(image.data(), image.data() + image.byteCount(), std::uint8_t(grey));
            imaging::saveImage(image, pictures.file(name).toStdString());
            grey += 40;
        }
    }
    void openAndFill() {
        group->OpenFolder(pictures.path());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 30000));
    }
    void select(int index) {
        // Keeps the strip's selection and the group's current image in step.
        strip.setSelectedIndex(index);
        group->SelectImage(&strip, index);
    }
    QStringList captions() const {
        QStringList list;
        for (int i = 0; i < strip.count(); ++i)
            list << strip.itemCaption(i);
        return list;
    }
    // Each strip item shows its own file's picture.
    void expectOwnThumbnails() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 30000));
        for (int i = 0; i < strip.count(); ++i) {
            // Each file is a single grey, so its first pixel stands for the whole; a thumbnail
            // left at a shifted index would be 40 away from its file's pixel, not within 4.
            const QImage shown = strip.loadItemNow(i);
            ASSERT_FALSE(shown.isNull()) << qPrintable(group->Names.at(i));
            const imaging::Image file = imaging::loadImage(group->Files.at(i).toStdString());
            EXPECT_NEAR(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)),
                        file.pixel(0, 0)[0], 4)
                << qPrintable(group->Names.at(i)) << " shows another file's thumbnail";
        }
    }

    test::TrashHome trashHome;
    test::TempFolder cacheHome;
    test::TempFolder pictures;
    widgets::ImageView view;
    widgets::ThumbStrip strip;
    KvImageGroup* group = nullptr;
    // Records prompts instead of showing them, so tests can read their titles and texts.
    test::RecordingPrompter prompter;
};

class TrashAndUndoTest : public TrashImageTest, public ::testing::WithParamInterface<int> {};

TEST_P(TrashAndUndoTest, TheImageGoesToTheTrashAndComesBackByteForByteToItsPlace) {
    // Indices 0, 2 and 4 cover the first, a middle and the last place.
    const int index = GetParam();
    fill(fiveNames);
    openAndFill();
    select(index);
    const QString path = pictures.file(fiveNames.at(index));
    const QByteArray bytes = pictures.read(fiveNames.at(index));
    QSignalSpy changed(group, &KvImageGroup::UndoDeleteChanged);

    // -1 trashes the selected image; its info file must record the original path percent-encoded
    // with slashes kept.
    ASSERT_TRUE(group->TrashImage(-1));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(trashHome.files().size(), 1);
    const QString trashed = trashHome.files().first();
    EXPECT_EQ(trashHome.infos(), QStringList({trashed + ".trashinfo"}));
    EXPECT_TRUE(trashHome.info(trashed).contains("Path=" + QUrl::toPercentEncoding(path, "/")));
    EXPECT_EQ(strip.count(), 4);
    EXPECT_FALSE(group->Files.contains(path));
    EXPECT_TRUE(group->CanUndoDelete());
    EXPECT_EQ(changed.count(), 1);

    select(index == 0 ? 1 : 0); // the user moves on before undoing
    ASSERT_TRUE(group->UndoDelete());
    EXPECT_EQ(pictures.read(fiveNames.at(index)), bytes);
    EXPECT_TRUE(trashHome.files().isEmpty());
    EXPECT_TRUE(trashHome.infos().isEmpty());
    EXPECT_EQ(group->Names, fiveNames);
    EXPECT_EQ(captions(), fiveNames);
    // The file comes back at its old place and becomes current again, although another image was
    // selected meanwhile; the undo state changes a second time.
    EXPECT_EQ(strip.selectedIndex(), index);
    EXPECT_EQ(group->CurrentIndex, index);
    EXPECT_EQ(group->CurrentFile, path);
    EXPECT_EQ(group->ViewerImage()->FileName, path);
    EXPECT_FALSE(group->CanUndoDelete());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(prompter.prompts().isEmpty());
    expectOwnThumbnails();
    EXPECT_FALSE(group->UndoDelete()); // once only
}

INSTANTIATE_TEST_SUITE_P(Places, TrashAndUndoTest, ::testing::Values(0, 2, 4));

TEST_F(TrashImageTest, TheLastImageOfTheFolderComesBackIntoTheEmptyStrip) {
    fill({"only.png"});
    openAndFill();
    select(0);
    ASSERT_TRUE(group->TrashImage(0));
    EXPECT_EQ(strip.count(), 0);
    // With no image left, the current index is -1; undo must rebuild the strip, and the view must
    // show the picture within five seconds.
    EXPECT_EQ(group->CurrentIndex, -1);
    ASSERT_TRUE(group->UndoDelete());
    EXPECT_EQ(captions(), QStringList({"only.png"}));
    EXPECT_EQ(group->CurrentFile, pictures.file("only.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!view.image().isNull(), 5000);
}

TEST_F(TrashImageTest, AHomeWithoutItsDataFolderStillGetsATrash) {
    fill({"a.png", "b.png"});
    openAndFill();
    select(0);
    // With the share folder gone, trashing must create the Trash and its parents; the file keeps
    // its name there.
    trashHome.removeDataFolder();
    ASSERT_TRUE(group->TrashImage(0));
    EXPECT_EQ(trashHome.files(), QStringList({"a.png"}));
    EXPECT_EQ(trashHome.infos(), QStringList({"a.png.trashinfo"}));
}

// Only the last trashed image can be put back; a delete for good or another folder ends
// that, and a delete for good leaves nothing in the Trash.
TEST_F(TrashImageTest, TheLastTrashedImageIsRememberedUntilADeleteForGoodOrAnotherFolder) {
    fill(fiveNames);
    openAndFill();
    ASSERT_TRUE(group->TrashImage(0));
    ASSERT_TRUE(group->TrashImage(0)); // 2.png, now first
    // Undo reaches only 2.png, the last one trashed, and is then unavailable.
    ASSERT_TRUE(group->UndoDelete());
    EXPECT_EQ(group->Names, QStringList({"2.png", "3.png", "4.png", "5.png"}));
    EXPECT_EQ(trashHome.files().size(), 1); // 1.png stays in the Trash
    EXPECT_FALSE(group->CanUndoDelete());

    ASSERT_TRUE(group->TrashImage(0));
    // Opening the same folder again keeps the undo of 2.png.
    group->OpenFolder(pictures.path()); // listed again: the place still holds
    EXPECT_TRUE(group->CanUndoDelete());
    QSignalSpy changed(group, &KvImageGroup::UndoDeleteChanged);
    ASSERT_TRUE(group->DeleteImage(0));
    EXPECT_FALSE(group->CanUndoDelete());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(trashHome.files().size(), 2); // 1.png and 2.png; 3.png is gone for good
    EXPECT_FALSE(QFileInfo::exists(pictures.file("3.png")));
    EXPECT_FALSE(group->UndoDelete());

    ASSERT_TRUE(group->TrashImage(0));
    test::TempFolder other;
    group->OpenFolder(other.path());
    EXPECT_FALSE(group->CanUndoDelete());
    // Three signals since the spy began: the delete for good, trashing 4.png, and opening another
    // folder.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(TrashImageTest, ANameTakenMeanwhileIsRefusedAndTheCopyStaysInTheTrash) {
    fill({"a.png", "b.png"});
    const QByteArray original = pictures.read("a.png");
    openAndFill();
    ASSERT_TRUE(group->TrashImage(0));
    pictures.write("a.png", "a newer file");

    // Undo refuses with one prompt, leaving the newer file, the Trash copy and its info alone, and
    // it stays available.
    EXPECT_FALSE(group->UndoDelete());
    ASSERT_EQ(prompter.prompts().size(), 1);
    EXPECT_EQ(prompter.titles(), QStringList({"Undo Delete"}));
    EXPECT_TRUE(prompter.texts().first().contains("\"a.png\" already exists"));
    EXPECT_EQ(pictures.read("a.png"), "a newer file");
    EXPECT_EQ(trashHome.files().size(), 1);
    EXPECT_EQ(trashHome.infos().size(), 1);
    EXPECT_EQ(group->Names, QStringList({"b.png"}));
    EXPECT_TRUE(group->CanUndoDelete()); // once the name is free again

    QFile::remove(pictures.file("a.png"));
    ASSERT_TRUE(group->UndoDelete());
    EXPECT_EQ(pictures.read("a.png"), original);
    EXPECT_EQ(group->Names, QStringList({"a.png", "b.png"}));
}

TEST_F(TrashImageTest, ACopyEmptiedFromTheTrashIsSaidToBeGone) {
    fill({"a.png", "b.png"});
    openAndFill();
    ASSERT_TRUE(group->TrashImage(0));
    // Removes the trashed copy from the Trash's files folder without the group knowing.
    ASSERT_TRUE(QFile::remove(trashHome.trash() + "files/" + trashHome.files().first()));
    EXPECT_FALSE(group->UndoDelete());
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts().first().contains("no longer in the Trash"));
    // Unlike a taken name, a missing copy ends the undo.
    EXPECT_FALSE(group->CanUndoDelete());
    EXPECT_EQ(group->Names, QStringList({"b.png"}));
}

struct BlockedCase {
    const char* what;
    bool ownFilesFolder; // the working folder already has a "files" folder of its own
};

class BlockedTrashTest : public TrashImageTest,
                         public ::testing::WithParamInterface<BlockedCase> {};

// Qt 6.4, finding no Trash, moves the file under the working folder and calls it trashed.
TEST_P(BlockedTrashTest, KeepsTheFileInItsPlaceAndLeavesNothingBehind) {
    // A temporary working folder, so anything a failed trash leaves under it can be seen.
    test::WorkingFolder working;
    if (GetParam().ownFilesFolder)
        working.folder.write("files/mine.txt", "kept");
    // A plain file stands where the Trash folder would go, so no Trash can be made.
    trashHome.block();
    fill({"a.png", "b.png"});
    const QByteArray bytes = pictures.read("b.png");
    openAndFill();
    select(1);
    QString why;
    // Trashing fails with a reason, and the file, list, selection and undo state stay as they
    // were; no prompt is shown, because reporting is left to the caller.
    EXPECT_FALSE(group->TrashImage(-1, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(pictures.read("b.png"), bytes);
    EXPECT_EQ(group->Names, QStringList({"a.png", "b.png"}));
    EXPECT_EQ(group->CurrentIndex, 1);
    EXPECT_FALSE(group->CanUndoDelete());
    EXPECT_TRUE(prompter.prompts().isEmpty()); // the caller tells
    if (GetParam().ownFilesFolder)
        EXPECT_EQ(working.entries("files"), QStringList({"mine.txt"}));
    else
        EXPECT_TRUE(working.entries().isEmpty()) << working.entries().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockedTrashTest,
                         ::testing::Values(BlockedCase{"EmptyWorkingFolder", false},
                                           BlockedCase{"WorkingFolderWithFiles", true}),
                         [](const auto& tested) { return std::string(tested.param.what); });

// Qt would name the file by its text, in which the stray byte is U+FFFD: another file.
TEST_F(TrashImageTest, ANameInBytesThatAreNotTextIsRefusedAndNoOtherFileIsTrashed) {
    fill({"a.png", "b.png"});
    const QByteArray raw = QFile::encodeName(pictures.path()) + QByteArray("caf\xe9.png");
    // The byte-level rename gives the file a name that does not read as text.
    ASSERT_EQ(::rename(QFile::encodeName(pictures.file("a.png")).constData(), raw.constData()), 0);
    const QString lookalike = pictures.file("caf" + QString(QChar::ReplacementCharacter) + ".png");
    // A second file takes the name the first would read as, with U+FFFD in place of the stray
    // byte.
    ASSERT_TRUE(QFile::rename(pictures.file("b.png"), lookalike));
    openAndFill();
    // The group's entry is found by converting the same raw bytes with platform::nameFromNative.
    const int index = int(group->Files.indexOf(platform::nameFromNative(raw)));
    ASSERT_GE(index, 0);
    QString why;
    // Trashing must fail with a reason, leaving both files in place and the Trash empty.
    EXPECT_FALSE(group->TrashImage(index, &why));
    EXPECT_FALSE(why.isEmpty());
    struct stat status {};
    EXPECT_EQ(::lstat(raw.constData(), &status), 0);
    EXPECT_TRUE(QFileInfo::exists(lookalike));
    EXPECT_TRUE(trashHome.files().isEmpty());
    EXPECT_EQ(group->Files.size(), 2);
    ::unlink(raw.constData()); // a name the temporary folder cannot spell to remove it
}

} // namespace
