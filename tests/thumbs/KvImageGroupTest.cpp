#include "thumbs/KvImageGroup.h"

#include "FixtureImages.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/RenameNoReplace.h"
#include "platform/NativeNames.h"
#include "thumbs/KvImageCache.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/time.h>
#include <utility>
#include <vector>

using namespace vistorn;

namespace {

void writePicture(const QString& path, int grey = 128, int width = 8, int height = 6) {
    imaging::Image image(width, height, 3);
    std::fill(image.data(), image.data() + image.byteCount(), std::uint8_t(grey));
    imaging::saveImage(image, path.toStdString());
}

// Sets a file's last-write time, as a second save within the same minute leaves it.
void setModified(const QString& path, const QDateTime& when) {
    const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// The grey level of the middle pixel of an image file.
int greyOf(const QString& path) {
    const imaging::Image image = imaging::loadImage(path.toStdString());
    return image.empty() ? -1 : image.pixel(image.width() / 2, image.height() / 2)[0];
}

class KvImageGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        group = new KvImageGroup(cacheHome.path() + "cache/");
        group->Attach(&view, &strip);
    }
    void TearDown() override {
        if (group)
            group->Release();
        // A released group goes from the event loop; free it before what it shows in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void fill(const QStringList& names) {
        for (const QString& name : names)
            writePicture(pictures.file(name));
    }
    // Opens the folder and waits until every thumbnail has come back.
    void openAndFill(const QString& folder) {
        group->OpenFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 30000));
    }
    // A second run of the program over the same cache.
    void restart() {
        group->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        group = new KvImageGroup(cacheHome.path() + "cache/");
        group->Attach(&view, &strip);
    }
    QString cached(const QString& name) const { return cacheHome.path() + "cache/dir0/" + name; }
    QStringList captions() const {
        QStringList list;
        for (int i = 0; i < strip.count(); ++i)
            list << strip.itemCaption(i);
        return list;
    }

    test::TempFolder cacheHome;
    test::TempFolder pictures;
    widgets::ImageView view;
    widgets::ThumbStrip strip;
    KvImageGroup* group = nullptr;
    test::RecordingPrompter prompter;
};

TEST_F(KvImageGroupTest, ListsOnlyImagesInFileManagerOrderWithCaptions) {
    fill({"b10.png", "B2.JPG", "a.bmp"});
    pictures.write("notes.txt", "x");
    pictures.write("paper.pdf", "x");
    pictures.write("sub/inner.png", "x");
    group->OpenFolder(pictures.path());
    EXPECT_EQ(group->Names, QStringList({"a.bmp", "B2.JPG", "b10.png"}));
    EXPECT_EQ(group->Files.first(), pictures.file("a.bmp"));
    EXPECT_EQ(captions(), group->Names);
    EXPECT_EQ(strip.selectedIndex(), 0);
    EXPECT_EQ(group->CurrentIndex, -1); // the caller shows the first image
}

TEST_F(KvImageGroupTest, AnEmptyFolderTextEmptiesTheStripAndScansNothing) {
    fill({"a.png"});
    group->OpenFolder(pictures.path());
    group->OpenFolder("");
    EXPECT_EQ(strip.count(), 0);
    EXPECT_TRUE(group->Names.isEmpty());
    group->NextImage();
    EXPECT_EQ(group->CurrentIndex, -1);
}

TEST_F(KvImageGroupTest, NextAndPreviousWrapAround) {
    fill({"1.png", "2.png", "3.png"});
    group->OpenFolder(pictures.path());
    strip.setSelectedIndex(2);
    group->SelectImage(&strip, 2);
    group->NextImage();
    EXPECT_EQ(group->CurrentIndex, 0);
    EXPECT_EQ(strip.selectedIndex(), 0);
    group->PrevImage();
    EXPECT_EQ(group->CurrentIndex, 2);
    EXPECT_EQ(group->CurrentFile, pictures.file("3.png"));
}

// The neighbour in the direction the user moves is decoded ahead first: the budget may
// leave room for only one.
TEST_F(KvImageGroupTest, TheNeighbourInTheDirectionOfTravelIsDecodedAheadFirst) {
    fill({"1.png", "2.png", "3.png", "4.png"});
    group->OpenFolder(pictures.path());
    strip.setSelectedIndex(1);
    group->SelectImage(&strip, 1);
    const auto prefetched = [this] { return group->ViewerImage()->Prefetched(); };
    // They start once the picture shown is in.
    QTRY_COMPARE(prefetched(), QStringList({pictures.file("3.png"), pictures.file("1.png")}));
    group->PrevImage();
    QTRY_COMPARE(prefetched(), QStringList({pictures.file("4.png"), pictures.file("2.png")}));
    group->PrevImage(); // round the end
    QTRY_COMPARE(prefetched(), QStringList({pictures.file("3.png"), pictures.file("1.png")}));
    group->NextImage();
    QTRY_COMPARE(prefetched(), QStringList({pictures.file("2.png"), pictures.file("4.png")}));
}

TEST_F(KvImageGroupTest, SelectingAnImageShowsItInTheViewer) {
    writePicture(pictures.file("grey.png"), 200);
    group->OpenFolder(pictures.path());
    group->SelectImage(&strip, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view.image().isNull(), 5000);
    EXPECT_EQ(QColor(view.image().pixel(0, 0)), QColor(200, 200, 200));
}

struct DeleteCase {
    int count;
    int deleted;
    int selectedAfter;
};

class DeleteImageTest : public KvImageGroupTest,
                        public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteImageTest, SelectsThePreviousImageOrTheNewFirst) {
    const DeleteCase& c = GetParam();
    for (int i = 0; i < c.count; ++i)
        writePicture(pictures.file(QStringLiteral("%1.png").arg(i)));
    group->OpenFolder(pictures.path());
    strip.setSelectedIndex(c.deleted);
    group->SelectImage(&strip, c.deleted);
    const QString doomed = group->CurrentFile;
    EXPECT_TRUE(group->DeleteImage(-1));
    EXPECT_FALSE(QFileInfo::exists(doomed));
    EXPECT_EQ(strip.count(), c.count - 1);
    EXPECT_EQ(group->CurrentIndex, c.selectedAfter);
    EXPECT_EQ(group->Files.size(), c.count - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteImageTest,
                         ::testing::Values(DeleteCase{3, 0, 0}, DeleteCase{3, 2, 1},
                                           DeleteCase{3, 1, 0}, DeleteCase{1, 0, -1}));

struct FillDeleteCase {
    const char* what;
    int deleted;
};

class DeleteDuringFillTest : public KvImageGroupTest,
                             public ::testing::WithParamInterface<FillDeleteCase> {};

// Thumbnails asked for before a delete come back after it, when the items behind the
// deleted one have moved up: each must reach the item of its own file.
TEST_P(DeleteDuringFillTest, EveryItemShowsItsOwnFilesThumbnail) {
    constexpr int Count = 12;
    for (int i = 0; i < Count; ++i)
        writePicture(pictures.file(QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0'))),
                     10 + 20 * i, 40, 30);
    group->OpenFolder(pictures.path());
    KvImageCache* cache = group->Cache();
    ASSERT_TRUE(QTest::qWaitFor([cache] { return cache->Busy(); }, 10000));
    // Made, but not yet handed to the strip: that needs the event loop.
    cache->WaitForWorkers();
    ASSERT_GE(cache->Pending(), 2);
    ASSERT_TRUE(group->DeleteImage(GetParam().deleted));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 30000));

    ASSERT_EQ(strip.count(), Count - 1);
    for (int i = 0; i < strip.count(); ++i) {
        const QImage shown = strip.loadItemNow(i);
        ASSERT_FALSE(shown.isNull()) << qPrintable(group->Names.at(i)) << " stays blank";
        EXPECT_NEAR(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)),
                    greyOf(group->Files.at(i)), 4)
            << qPrintable(group->Names.at(i)) << " shows another file's thumbnail";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteDuringFillTest,
                         ::testing::Values(FillDeleteCase{"First", 0}, FillDeleteCase{"Middle", 3}),
                         [](const auto& tested) { return std::string(tested.param.what); });

TEST_F(KvImageGroupTest, RenameNeverOverwritesAndIgnoresUnchangedEmptyOrCancelledNames) {
    fill({"a.png", "b.png"});
    const QByteArray before = pictures.read("b.png");
    group->OpenFolder(pictures.path());
    group->SelectImage(&strip, 0);
    for (const std::optional<QString>& answer :
         {std::optional<QString>("a.png"), std::optional<QString>(""),
          std::optional<QString>(std::nullopt)}) {
        prompter.answer.text = answer;
        EXPECT_FALSE(group->RenameImage({}, -1, true));
    }
    EXPECT_TRUE(prompter.prompts().size() == 3 && QFileInfo::exists(pictures.file("a.png")));

    prompter.answer.text = "b.png";
    EXPECT_FALSE(group->RenameImage({}, -1, true));
    EXPECT_TRUE(prompter.texts().last().contains("already exists"));
    EXPECT_EQ(pictures.read("b.png"), before);
    EXPECT_TRUE(QFileInfo::exists(pictures.file("a.png")));

    EXPECT_FALSE(group->RenameImage("sub/c.png", -1, false));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("a.png")));

    EXPECT_TRUE(group->RenameImage("c.png", -1, false));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("c.png")));
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
    EXPECT_EQ(group->CurrentFile, pictures.file("c.png"));
    EXPECT_EQ(strip.itemCaption(0), "c.png");
}

int refuseTheNoReplaceFlag(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

// NFS and some FUSE mounts refuse renameat2's no-replace flag; renaming works there too.
TEST_F(KvImageGroupTest, ARenameWhereTheFileSystemRefusesTheNoReplaceFlagStillRenames) {
    fill({"a.png", "b.png"});
    group->OpenFolder(pictures.path());
    group->SelectImage(&strip, 0);
    imaging::setRenameStepForTesting(&refuseTheNoReplaceFlag);
    const bool renamed = group->RenameImage("c.png", -1, false);
    imaging::setRenameStepForTesting(nullptr);
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_EQ(group->Names, QStringList({"c.png", "b.png"}));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("c.png")));
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
}

TEST_F(KvImageGroupTest, AFolderChangeDuringAFillShowsOnlyTheNewFolder) {
    for (int i = 0; i < 60; ++i)
        writePicture(pictures.file(QStringLiteral("big%1.png").arg(i)));
    test::TempFolder second;
    writePicture(second.file("only.png"), 30);
    group->OpenFolder(pictures.path());
    EXPECT_EQ(group->Names.size(), 60); // listed at once; the thumbnails follow
    ASSERT_TRUE(group->Filling());
    QTest::qWait(5); // some of the first folder's thumbnails are under way
    group->OpenFolder(second.path());
    EXPECT_EQ(group->Names, QStringList({"only.png"}));
    EXPECT_EQ(captions(), QStringList({"only.png"}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 20000));
    EXPECT_EQ(strip.count(), 1);
    // The item shows the new folder's thumbnail, not one that came back from the old fill.
    EXPECT_TRUE(strip.itemSource(0).endsWith("/only.png")) << qPrintable(strip.itemSource(0));
}

TEST_F(KvImageGroupTest, RapidFolderChangesAndACloseMidFillEndOnTheLastFolder) {
    std::vector<std::unique_ptr<test::TempFolder>> folders;
    for (int f = 0; f < 3; ++f) {
        folders.push_back(std::make_unique<test::TempFolder>());
        for (int i = 0; i < 200; ++i)
            writePicture(folders.back()->file(QStringLiteral("f%1_%2.png").arg(f).arg(i)), f * 60);
    }
    for (int change = 0; change < 10; ++change) {
        group->OpenFolder(folders[std::size_t(change % 3)]->path());
        QTest::qWait(40); // the user clicks the next folder while this one fills
    }
    const QString last = folders[9 % 3]->path();
    EXPECT_EQ(group->Folder, last);
    EXPECT_EQ(strip.count(), 200);
    EXPECT_EQ(strip.itemCaption(0), "f0_0.png");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 60000));
    for (int i = 0; i < strip.count(); ++i)
        ASSERT_TRUE(strip.itemSource(i).contains("/f0_")) << qPrintable(strip.itemSource(i));

    // A close in the middle of the next fill: the group goes from the event loop, unused.
    group->OpenFolder(folders[1]->path());
    ASSERT_TRUE(group->Filling());
    QPointer<KvImageGroup> closing(group);
    std::exchange(group, nullptr)->Release();
    EXPECT_FALSE(closing.isNull()); // callers below Release may still return through it
    EXPECT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); }, 5000));
}

struct WrittenCase {
    const char* what;
    bool reopen;  // Save As lists the folder again afterwards
    bool restart; // the next run of the program opens the folder
};

class FileWrittenTest : public KvImageGroupTest,
                        public ::testing::WithParamInterface<WrittenCase> {};

// A file the program writes twice within a minute keeps its time in whole minutes (and
// here its size): only being told of the write can bring its new thumbnail.
TEST_P(FileWrittenTest, AFileWrittenWithinTheSameMinuteGetsItsNewThumbnail) {
    const WrittenCase& c = GetParam();
    const QString path = pictures.file("edited.png");
    writePicture(pictures.file("before.png"), 50, 40, 30);
    writePicture(path, 200, 40, 30);
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-600);
    setModified(path, saved);
    openAndFill(pictures.path());
    ASSERT_EQ(greyOf(cached("edited.png")), 200);

    writePicture(path, 30, 40, 30);
    setModified(path, saved);
    group->FileWritten(path);
    if (c.restart) {
        restart();
        group->SetThumbSettings(96, 96, 100000000, 1);
    }
    if (c.reopen || c.restart)
        group->OpenFolder(pictures.path());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 30000));
    EXPECT_EQ(greyOf(cached("edited.png")), 30);
    EXPECT_EQ(greyOf(cached("before.png")), 50);
    EXPECT_EQ(strip.itemSource(1), cached("edited.png"));
    EXPECT_EQ(QColor(strip.loadItemNow(1).pixel(20, 15)), QColor(30, 30, 30));

    // Settled: a later visit takes the new thumbnail as valid and makes nothing.
    QSignalSpy made(group->Cache(), &KvImageCache::thumbnailMade);
    openAndFill(pictures.path());
    EXPECT_EQ(made.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileWrittenTest,
                         ::testing::Values(WrittenCase{"SavedEdit", false, false},
                                           WrittenCase{"SaveAsThenReopen", true, false},
                                           WrittenCase{"NextRun", false, true}),
                         [](const auto& tested) { return std::string(tested.param.what); });

// The cache was filled at one thumbnail size; the program starts with another in its
// settings. The old small thumbnails must not be taken for the new cells.
TEST_F(KvImageGroupTest, AThumbnailSizeChangedBetweenRunsRemakesTheCache) {
    writePicture(pictures.file("wide.png"), 90, 400, 300);
    group->SetThumbSettings(96, 96, 100000000, 1);
    openAndFill(pictures.path());
    ASSERT_EQ(imaging::loadImage(cached("wide.png").toStdString()).width(), 96);

    for (const auto& [width, height] : {std::pair(160, 160), std::pair(160, 200)}) {
        restart();
        group->SetThumbSettings(width, height, 100000000, 1);
        openAndFill(pictures.path());
        const imaging::Image thumb = imaging::loadImage(cached("wide.png").toStdString());
        EXPECT_EQ(thumb.width(), 160) << height;
        EXPECT_EQ(thumb.height(), 120) << height;
        group->Release(); // writes the header
        QFile header(cacheHome.path() + "cache/dirnums.dat");
        ASSERT_TRUE(header.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = header.readAll().split('\n');
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines.at(3).trimmed(), QByteArray::number(width));
        EXPECT_EQ(lines.at(4).trimmed(), QByteArray::number(height));
    }
    // The same size again keeps the cache: nothing is remade.
    restart();
    group->SetThumbSettings(160, 200, 100000000, 1);
    QSignalSpy made(group->Cache(), &KvImageCache::thumbnailMade);
    openAndFill(pictures.path());
    EXPECT_EQ(made.count(), 0);
    EXPECT_EQ(strip.itemSource(0), cached("wide.png"));
}

// A photo whose camera preview differs from it, as one an editor left stale: the preview
// makes the thumbnail until the switch is turned off, which remakes it from the photo.
TEST_F(KvImageGroupTest, TurningCameraThumbnailsOffRemakesThemFromThePhotos) {
    imaging::Image photo(1200, 800, 3);
    std::fill(photo.data(), photo.data() + photo.byteCount(), std::uint8_t(200));
    imaging::Image preview(160, 107, 3);
    std::fill(preview.data(), preview.data() + preview.byteCount(), std::uint8_t(40));
    photo.metadata().exif =
        imaging::testing::exifWithThumbnail(1, imaging::encodeJpeg(preview, {}));
    imaging::saveImage(photo, pictures.file("photo.jpg").toStdString());
    group->SetThumbSettings(96, 96, 100000000, 1);

    openAndFill(pictures.path());
    EXPECT_NEAR(greyOf(cached("photo.jpg")), 40, 3);
    group->SetCameraThumbnails(false, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Filling(); }, 30000));
    EXPECT_NEAR(greyOf(cached("photo.jpg")), 200, 3);
    // Turned on again, the photo's own thumbnail stands: nothing is remade.
    QSignalSpy made(group->Cache(), &KvImageCache::thumbnailMade);
    group->SetCameraThumbnails(true, true);
    openAndFill(pictures.path());
    EXPECT_EQ(made.count(), 0);
}

} // namespace

namespace {

TEST_F(KvImageGroupTest, AFileNamedInBytesThatAreNotUtf8IsListedShownRenamedAndDeleted) {
    fill({"a.png"});
    const QByteArray raw = QFile::encodeName(pictures.path()) + QByteArray("caf\xe9.png");
    ASSERT_EQ(::rename(QFile::encodeName(pictures.file("a.png")).constData(), raw.constData()), 0);
    openAndFill(pictures.path());
    ASSERT_EQ(group->Files.size(), 1);
    EXPECT_EQ(platform::nativeName(group->Files.at(0)), raw);
    EXPECT_EQ(captions(), QStringList({"caf" + QString(QChar::ReplacementCharacter) + ".png"}));
    EXPECT_FALSE(strip.loadItemNow(0).isNull());
    group->SelectImage(&strip, 0);
    EXPECT_FALSE(group->ViewerImage()->Picture().empty());
    ASSERT_TRUE(group->RenameImage("renamed.png", 0, false));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("renamed.png")));
    ASSERT_EQ(
        ::rename(QFile::encodeName(pictures.file("renamed.png")).constData(), raw.constData()), 0);
    openAndFill(pictures.path());
    ASSERT_TRUE(group->DeleteImage(0));
    struct stat status {};
    EXPECT_NE(::lstat(raw.constData(), &status), 0);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

} // namespace
