// The image group's sort orders on a folder of real photos with EXIF dates: each order as
// the folder opens, the date-taken order arriving once the dates are read (by name until
// then), the selected image and the thumbnails already made kept through it, F6 stepping in
// the order, and the thumbnail cache's lists the same whatever the order.
#include "TakenDateFixtures.h"
#include "TempFolder.h"
#include "platform/NativeNames.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vistorn;

namespace {

namespace fixtures = imaging::testing;

// A photo: its EXIF date (none for a PNG), the size of its maker note, which sets its file
// size, and its modification time (days into January 2022, local time).
struct Photo {
    const char* name;
    const char* taken;
    std::size_t makerNote;
    int modifiedDay;
};

// a, c, p9 and p10 were taken at the same second; c and p9 have the same size and time.
const Photo photos[] = {
    {"a.jpg", "2021:05:01 10:00:00", 3000, 1},  {"b.jpg", "2020:01:01 09:00:00", 1000, 3},
    {"c.jpg", "2021:05:01 10:00:00", 2000, 2},  {"d.png", nullptr, 0, 0},
    {"p9.jpg", "2021:05:01 10:00:00", 2000, 2}, {"p10.jpg", "2021:05:01 10:00:00", 500, 5},
};

void setLocalTime(const QString& path, int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const timespec when{std::mktime(&local), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void writePhotos(const test::TempFolder& folder) {
    for (const Photo& photo : photos) {
        const QString path = folder.file(QString::fromLatin1(photo.name));
        fixtures::savePictureWithExif(platform::nativePath(path),
                                      photo.taken
                                          ? fixtures::exifTaken(photo.taken, photo.makerNote)
                                          : std::vector<std::uint8_t>());
        // The PNG, without EXIF, goes by this time: between b and the others.
        if (photo.taken)
            setLocalTime(path, 2022, 1, photo.modifiedDay);
        else
            setLocalTime(path, 2020, 6, 1);
    }
}

const QStringList byName = {"a.jpg", "b.jpg", "c.jpg", "d.png", "p9.jpg", "p10.jpg"};
const QStringList byDateTaken = {"b.jpg", "d.png", "a.jpg", "c.jpg", "p9.jpg", "p10.jpg"};

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<missing>");
}

QStringList reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

class SortOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        writePhotos(pictures);
        strip.resize(1200, 900); // every item in view
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        group = newGroup(cacheHome.path() + "cache/");
    }
    void TearDown() override { release(); }
    KvImageGroup* newGroup(const QString& cache) {
        auto* made = new KvImageGroup(cache);
        made->Attach(&view, &strip);
        return made;
    }
    void release() {
        if (group)
            group->Release();
        group = nullptr;
        // A released group goes from the event loop; free it before what it shows in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList captions() const {
        QStringList list;
        for (int i = 0; i < strip.count(); ++i)
            list << strip.itemCaption(i);
        return list;
    }
    void waitUntilSorted() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !group->Sorting(); }, 30000));
    }
    void waitUntilFilled() {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !group->Filling() && !group->Sorting(); }, 60000));
    }

    test::TempFolder cacheHome;
    test::TempFolder pictures;
    widgets::ImageView view;
    widgets::ThumbStrip strip;
    KvImageGroup* group = nullptr;
};

TEST_F(SortOrderTest, EachOrderListsTheFolderAtOnceWithTiesByName) {
    struct Case {
        SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {SortOrder::Name, byName},
        {SortOrder::Modified, {"d.png", "a.jpg", "c.jpg", "p9.jpg", "b.jpg", "p10.jpg"}},
        {SortOrder::Size, {"d.png", "p10.jpg", "b.jpg", "c.jpg", "p9.jpg", "a.jpg"}},
        {SortOrder::Type, {"a.jpg", "b.jpg", "c.jpg", "p9.jpg", "p10.jpg", "d.png"}},
    };
    for (const Case& c : cases) {
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(SortOrderKey(c.order).toStdString() + (reverse ? ", reversed" : ""));
            group->SetSortOrder(c.order, reverse);
            group->OpenFolder(pictures.path());
            const QStringList expected = reverse ? reversed(c.expected) : c.expected;
            EXPECT_FALSE(group->Sorting());
            EXPECT_EQ(group->Names, expected);
            EXPECT_EQ(captions(), expected);
            EXPECT_EQ(group->Files.first(), pictures.file(expected.first()));
        }
    }
}

TEST_F(SortOrderTest, DateTakenListsByNameAtOnceThenByTheDates) {
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "forward");
        group->SetSortOrder(SortOrder::DateTaken, reverse);
        QSignalSpy reordered(group, &KvImageGroup::Reordered);
        group->OpenFolder(pictures.path());
        EXPECT_TRUE(group->Sorting());
        EXPECT_EQ(group->Names, reverse ? reversed(byName) : byName);
        waitUntilSorted();
        EXPECT_EQ(group->Names, reverse ? reversed(byDateTaken) : byDateTaken);
        EXPECT_EQ(captions(), group->Names);
        EXPECT_EQ(reordered.count(), 1); // once, not image by image
    }
}

TEST_F(SortOrderTest, ReorderingKeepsTheSelectedImageInViewAndTheThumbnailsMade) {
    strip.resize(130, 160); // one column, about one row in view
    group->OpenFolder(pictures.path());
    group->SelectImage(&strip, 0); // a.jpg, shown at the top
    waitUntilFilled();
    QHash<QString, quint64> ids;
    for (int i = 0; i < strip.count(); ++i)
        ids.insert(strip.itemCaption(i), strip.itemId(i));
    QSignalSpy made(group->Cache(), &KvImageCache::thumbnailMade);

    group->SetSortOrder(SortOrder::DateTaken, false);
    waitUntilSorted();
    ASSERT_EQ(group->Names, byDateTaken);
    EXPECT_EQ(strip.selectedIndex(), 2);
    EXPECT_EQ(group->CurrentIndex, 2);
    EXPECT_EQ(group->CurrentFile, pictures.file("a.jpg"));
    EXPECT_TRUE(strip.viewport()->rect().intersects(strip.itemRect(2)));
    // The same items, moved: no thumbnail is asked for or made again.
    for (int i = 0; i < strip.count(); ++i)
        EXPECT_EQ(strip.itemId(i), ids.value(strip.itemCaption(i))) << i;
    EXPECT_FALSE(group->Filling());
    QTest::qWait(0);
    EXPECT_EQ(made.count(), 0);
}

TEST_F(SortOrderTest, NextAndPreviousFollowTheOrder) {
    group->SetSortOrder(SortOrder::DateTaken, true);
    group->OpenFolder(pictures.path());
    waitUntilSorted();
    strip.setSelectedIndex(0);
    group->SelectImage(&strip, 0);
    QStringList stepped{QFileInfo(group->CurrentFile).fileName()};
    for (int i = 0; i < byDateTaken.size(); ++i) {
        group->NextImage(); // F6
        stepped << QFileInfo(group->CurrentFile).fileName();
    }
    EXPECT_EQ(stepped, reversed(byDateTaken) << reversed(byDateTaken).first());
    group->PrevImage(); // F5, back over the wrap
    EXPECT_EQ(QFileInfo(group->CurrentFile).fileName(), byDateTaken.first());
    EXPECT_EQ(strip.selectedIndex(), group->CurrentIndex);
}

TEST_F(SortOrderTest, ImagesChangedWhileTheDatesAreReadAreSortedWithTheRest) {
    group->SetSortOrder(SortOrder::DateTaken, false);
    group->OpenFolder(pictures.path());
    ASSERT_TRUE(group->Sorting());
    ASSERT_TRUE(group->DeleteImage(1)); // b.jpg
    fixtures::savePictureWithExif(platform::nativePath(pictures.file("z.jpg")),
                                  fixtures::exifTaken("2019:01:01 00:00:00"));
    ASSERT_GE(group->IncludeImage(pictures.file("z.jpg")), 0);
    waitUntilSorted();
    EXPECT_EQ(group->Names, QStringList({"z.jpg", "d.png", "a.jpg", "c.jpg", "p9.jpg", "p10.jpg"}));
}

TEST_F(SortOrderTest, AnotherFolderDropsTheDatesOfTheFirst) {
    test::TempFolder other;
    fixtures::savePictureWithExif(platform::nativePath(other.file("late.jpg")),
                                  fixtures::exifTaken("2024:01:01 00:00:00"));
    fixtures::savePictureWithExif(platform::nativePath(other.file("early.jpg")),
                                  fixtures::exifTaken("2001:01:01 00:00:00"));
    group->SetSortOrder(SortOrder::DateTaken, false);
    group->OpenFolder(pictures.path());
    group->OpenFolder(other.path());
    waitUntilSorted();
    QTest::qWait(0); // anything still posted for the first folder comes now
    EXPECT_EQ(group->Names, QStringList({"early.jpg", "late.jpg"}));
    group->SetSortOrder(SortOrder::Name, false);
    EXPECT_EQ(group->Names, QStringList({"early.jpg", "late.jpg"}));
    group->SetSortOrder(SortOrder::Name, true);
    EXPECT_EQ(group->Names, QStringList({"late.jpg", "early.jpg"}));
}

// The cache keeps its lists by name; the order the strip shows never changes them, neither
// when the thumbnails are made in it nor when a folder already cached is opened in it.
TEST_F(SortOrderTest, TheCacheListsAreTheSameWhateverTheOrder) {
    for (int i = 1; i <= 6; ++i) { // more photos than thumbnails are made at once
        const QByteArray taken = QStringLiteral("2018:0%1:01 00:00:00").arg(7 - i).toLatin1();
        fixtures::savePictureWithExif(
            platform::nativePath(pictures.file(QStringLiteral("r%1.jpg").arg(i))),
            fixtures::exifTaken(taken.constData()), i * 40);
    }
    const auto lists = [](const QString& cache) {
        return QStringList{contentOf(cache + "dir0/filedates.dat"),
                           contentOf(cache + "dir0/filesizes.dat"),
                           contentOf(cache + "dirnums.dat")};
    };
    release();
    const QString byNameCache = cacheHome.path() + "name/";
    group = newGroup(byNameCache);
    group->OpenFolder(pictures.path());
    waitUntilFilled();
    release();
    const QStringList expected = lists(byNameCache);
    ASSERT_TRUE(expected.at(0).contains("r6.jpg="));

    int run = 0;
    for (const SortOrder order : {SortOrder::DateTaken, SortOrder::Modified, SortOrder::Size,
                                  SortOrder::Type, SortOrder::Name}) {
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(SortOrderKey(order).toStdString() + (reverse ? ", reversed" : ""));
            // Made in this order in a new cache, and opened in it over the first one.
            for (const QString& cache :
                 {cacheHome.path() + QStringLiteral("run%1/").arg(run++), byNameCache}) {
                group = newGroup(cache);
                group->SetSortOrder(order, reverse);
                group->OpenFolder(pictures.path());
                waitUntilFilled();
                release();
                EXPECT_EQ(lists(cache), expected) << qPrintable(cache);
            }
        }
    }
}

} // namespace
