// The sort orders of a folder's images: each order with its ties in file-manager name order,
// the reversed order, the words app.inf stores them by, and the facts each file gives: the
// EXIF date taken where the file has one, else its modification time on the local clock.
#include "files/ImageOrder.h"

#include "TakenDateFixtures.h"
#include "TempFolder.h"
#include "platform/NativeNames.h"

#include <QFile>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vistorn;

namespace {

// A name with its size, modification time and date taken, in whole units.
struct File {
    const char* name;
    qint64 size;
    qint64 modified;
    qint64 taken;
};

// Ties everywhere: b and A2 share a size, a10 and c.gif a modification time, a10, b and A2 a
// date taken; A2 and a10 tell natural order from plain text order, and b.JPG and a1.jpg
// an extension's letter case from its name.
const File files[] = {
    {"b.JPG", 300, 50, 7},   {"a10.png", 100, 40, 7}, {"c.gif", 200, 40, 5},
    {"A2.jpeg", 300, 60, 7}, {"d", 50, 10, 9},        {"a1.jpg", 400, 70, 8},
};

QStringList names() {
    QStringList list;
    for (const File& file : files)
        list << QString::fromLatin1(file.name);
    return list;
}

std::vector<ImageFacts> facts() {
    std::vector<ImageFacts> list;
    for (const File& file : files)
        list.push_back({file.size, file.modified, file.taken});
    return list;
}

QStringList sorted(SortOrder order, bool reverse) {
    QStringList result;
    for (const int index : ImageOrder(names(), facts(), order, reverse))
        result << names().at(index);
    return result;
}

QStringList reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

TEST(ImageOrder, EveryOrderBreaksItsTiesByName) {
    struct Case {
        SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {SortOrder::Name, {"a1.jpg", "A2.jpeg", "a10.png", "b.JPG", "c.gif", "d"}},
        {SortOrder::DateTaken, {"c.gif", "A2.jpeg", "a10.png", "b.JPG", "a1.jpg", "d"}},
        {SortOrder::Modified, {"d", "a10.png", "c.gif", "b.JPG", "A2.jpeg", "a1.jpg"}},
        {SortOrder::Size, {"d", "a10.png", "c.gif", "A2.jpeg", "b.JPG", "a1.jpg"}},
        // By extension (none first, letter case ignored), then by name.
        {SortOrder::Type, {"d", "c.gif", "A2.jpeg", "a1.jpg", "b.JPG", "a10.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SortOrderKey(c.order).toStdString());
        EXPECT_EQ(sorted(c.order, false), c.expected);
        // Reversed as a whole: tied images come in reverse name order too.
        EXPECT_EQ(sorted(c.order, true), reversed(c.expected));
    }
}

TEST(ImageOrder, WithoutTheFactsAnOrderFallsBackOnNames) {
    const QList<int> order = ImageOrder(names(), {}, SortOrder::Size, false);
    QStringList result;
    for (const int index : order)
        result << names().at(index);
    EXPECT_EQ(result, sorted(SortOrder::Name, false));
    EXPECT_TRUE(ImageOrder({}, {}, SortOrder::DateTaken, true).isEmpty());
}

TEST(ImageOrder, TheWordsOfAppInf) {
    for (const SortOrder order : {SortOrder::Name, SortOrder::DateTaken, SortOrder::Modified,
                                  SortOrder::Size, SortOrder::Type})
        EXPECT_EQ(SortOrderFromKey(SortOrderKey(order)), order);
    EXPECT_EQ(SortOrderKey(SortOrder::DateTaken), QStringLiteral("DateTaken"));
    for (const char* unknown : {"", "name", "Date", "Size ", "DateTaken2"})
        EXPECT_EQ(SortOrderFromKey(QString::fromLatin1(unknown)), SortOrder::Name) << unknown;
}

// Runs a test body under another time zone, restoring the one before.
class InTimeZone {
public:
    explicit InTimeZone(const char* zone) {
        if (const char* before = std::getenv("TZ"))
            saved = before;
        had = std::getenv("TZ") != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InTimeZone() {
        if (had)
            ::setenv("TZ", saved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    InTimeZone(const InTimeZone&) = delete;
    InTimeZone& operator=(const InTimeZone&) = delete;

private:
    std::string saved;
    bool had = false;
};

// Sets the file's modification time to a local wall-clock time.
void setLocalTime(const QString& path, int year, int month, int day, int hour, int minute,
                  int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const timespec when{std::mktime(&local), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A camera's clock reads local time; a file without EXIF is placed by its modification time
// as the same clock would read it, never as UTC, so it lands between the photos taken just
// before and just after it. Far from UTC the two readings differ by hours.
TEST(ImageOrder, AFileWithoutExifIsPlacedByItsModificationTimeOnTheLocalClock) {
    const InTimeZone zone("IST-5:30"); // India's time, 5:30 ahead of UTC
    test::TempFolder folder;
    namespace fixtures = imaging::testing;
    const QString morning = folder.file("morning.jpg");
    const QString noon = folder.file("noon.jpg");
    const QString plain = folder.file("plain.png");
    fixtures::savePictureWithExif(platform::nativePath(morning),
                                  fixtures::exifTaken("2022:08:09 11:00:00"));
    fixtures::savePictureWithExif(platform::nativePath(noon),
                                  fixtures::exifTaken("2022:08:09 12:00:00"));
    fixtures::savePictureWithExif(platform::nativePath(plain), {});
    setLocalTime(plain, 2022, 8, 9, 11, 30, 0);
    // The photos' own modification times say nothing of when they were taken.
    setLocalTime(morning, 2023, 1, 1, 0, 0, 0);
    setLocalTime(noon, 2021, 1, 1, 0, 0, 0);

    const QStringList list = {"morning.jpg", "noon.jpg", "plain.png"};
    std::vector<ImageFacts> read;
    for (const QString& name : list)
        read.push_back(ReadFacts(folder.file(name)));
    QStringList byDate;
    for (const int index : ImageOrder(list, read, SortOrder::DateTaken, false))
        byDate << list.at(index);
    EXPECT_EQ(byDate, QStringList({"morning.jpg", "plain.png", "noon.jpg"}));
    QStringList byModified;
    for (const int index : ImageOrder(list, read, SortOrder::Modified, false))
        byModified << list.at(index);
    EXPECT_EQ(byModified, QStringList({"noon.jpg", "plain.png", "morning.jpg"}));

    // The stat alone knows no EXIF: the photos then go by their modification times too.
    EXPECT_GT(StatFacts(morning).taken, ReadFacts(morning).taken);
    EXPECT_EQ(ReadFacts(plain).taken, StatFacts(plain).taken);
    EXPECT_EQ(ReadFacts(plain).size, QFile(plain).size());
}

TEST(ImageOrder, AFileThatIsGoneComesFirst) {
    test::TempFolder folder;
    const ImageFacts gone = ReadFacts(folder.file("gone.jpg"));
    EXPECT_EQ(gone.size, 0);
    EXPECT_EQ(gone.modified, 0);
    EXPECT_EQ(gone.taken, 0);
}

} // namespace
