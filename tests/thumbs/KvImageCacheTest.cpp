// The thumbnail cache's files: its lists byte for byte, its subfolders, its settings, and
// what it does with damaged or missing parts.
#include "CacheTestFixture.h"

using namespace vistorn;
using namespace vistorn::test;

namespace {

// The constructor alone writes the header even before any folder is entered: six CRLF lines in the
// order Header() builds them, which are next subfolder number, total bytes, maximum cache size,
// width, height and quality, and an empty folder-size list.
TEST_F(CacheTest, FirstRunWritesAnEmptyCache) {
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(Read("dirnums.dat"), QByteArray("0\r\n0\r\n100000000\r\n96\r\n96\r\n82\r\n"));
    EXPECT_EQ(Read("dirsizes.dat"), QByteArray());
}

// Three sizes and three formats, so the test can check scaling and format keeping separately for
// each thumbnail.
TEST_F(CacheTest, FirstVisitWritesThumbnailsAndListsByteForByte) {
    const QString photos = Folder("photos");
    Picture(photos, "b.png", 50, 40);
    Picture(photos, "a.jpg", 300, 200);
    Picture(photos, "c.gif", 200, 300);
    // The names are asked for in the order b, a, c, and the lists below keep that order rather
    // than sorting.
    const QStringList names = {"b.png", "a.jpg", "c.gif"};
    {
        KvImageCache cache(CacheFolder(), &strip);
        // One progress signal comes per thumbnail, and the last one carries done and total as 3
        // and 3.
        QSignalSpy progress(&cache, &KvImageCache::progress);
        EXPECT_EQ(Visit(cache, photos, names), 3);
        ASSERT_EQ(progress.count(), 3);
        EXPECT_EQ(progress.last(), QVariantList({3, 3}));
        EXPECT_EQ(strip.itemSource(1), CacheFolder() + "dir0/a.jpg");
    }
    // Seconds are dropped: Taken at 05:06:07 gives 5*60+6 = 306 minutes past midnight, plus 1440
    // for each day since 1 January 1978.
    const qint64 m = Minutes(Taken);
    // The stored thumbnail sizes, so that each total below is an exact byte sum.
    const qint64 b = SizeOf("dir0/b.png"), a = SizeOf("dir0/a.jpg"), c = SizeOf("dir0/c.gif");
    EXPECT_EQ(Read("dir0/filedates.dat"),
              QStringLiteral("b.png=%1\r\na.jpg=%1\r\nc.gif=%1\r\n").arg(m).toUtf8());
    EXPECT_EQ(Read("dir0/filesizes.dat"),
              QStringLiteral("b.png=%1\r\na.jpg=%2\r\nc.gif=%3\r\n").arg(b).arg(a).arg(c).toUtf8());
    // The header's next number is 1 because dir0 is used, and its total is a+b+c; the folder line
    // then maps the folder to subfolder 0.
    EXPECT_EQ(Read("dirnums.dat"), Header(1, a + b + c) + photos.toUtf8() + "=0\r\n");
    EXPECT_EQ(Read("dirsizes.dat"), photos.toUtf8() + "=" + QByteArray::number(a + b + c) + "\r\n");

    const std::string dir0 = (CacheFolder() + "dir0/").toStdString();
    // The format is sniffed from the content alone (the extension argument is empty), so each
    // thumbnail keeps its source's format.
    EXPECT_EQ(imaging::sniffFormat(fixtures::readBytes(dir0 + "a.jpg"), ""),
              imaging::ImageFormat::Jpeg);
    EXPECT_EQ(imaging::sniffFormat(fixtures::readBytes(dir0 + "b.png"), ""),
              imaging::ImageFormat::Png);
    EXPECT_EQ(imaging::sniffFormat(fixtures::readBytes(dir0 + "c.gif"), ""),
              imaging::ImageFormat::Gif);
    // a.jpg at 300x200 fits the 96 box by width and c.gif at 200x300 by height, while b.png at
    // 50x40 is already smaller and keeps width 50, never enlarged.
    EXPECT_EQ(imaging::loadImage(dir0 + "a.jpg").width(), 96);
    EXPECT_EQ(imaging::loadImage(dir0 + "c.gif").height(), 96);
    EXPECT_EQ(imaging::loadImage(dir0 + "b.png").width(), 50);
}

// A new cache object over the same files must find both thumbnails valid.
TEST_F(CacheTest, SecondVisitMakesNothingAndPointsAtTheCachedFiles) {
    const QString photos = Folder("photos");
    const QStringList names = {"a.jpg", "b.png"};
    for (const QString& name : names)
        Picture(photos, name);
    {
        KvImageCache cache(CacheFolder(), &strip);
        EXPECT_EQ(Visit(cache, photos, names), 2);
    }
    const QByteArray dates = Read("dir0/filedates.dat");
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(Visit(cache, photos, names), 0);
    EXPECT_EQ(strip.itemSource(0), CacheFolder() + "dir0/a.jpg");
    EXPECT_EQ(strip.itemSource(1), CacheFolder() + "dir0/b.png");
    // Cached thumbnails are shown with no filter set on the strip.
    EXPECT_EQ(strip.filter(), widgets::ThumbStrip::Filter::None);
    // A thumbnail already cached is returned at once as its cache path.
    EXPECT_EQ(cache.GetThumb(photos + "a.jpg", 0), CacheFolder() + "dir0/a.jpg");
    // Releasing after a visit that changed nothing leaves the date list byte-identical.
    cache.Release();
    EXPECT_EQ(Read("dir0/filedates.dat"), dates);
}

TEST_F(CacheTest, ATouchedImageIsRemadeInPlaceAndANewOneAppended) {
    const QString photos = Folder("photos");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Picture(photos, name);
    {
        KvImageCache cache(CacheFolder(), &strip);
        Visit(cache, photos, {"a.jpg", "b.jpg", "c.jpg"});
    }
    const QByteArray thumbA = Read("dir0/a.jpg");
    // A different picture is written under the same name, and its time is then moved 300 seconds
    // past Taken, so its minute stamp changes.
    Picture(photos, "b.jpg", 300, 100); // another picture under the same name
    const QDateTime later = Taken.addSecs(300);
    SetModified(photos + "b.jpg", later);
    Picture(photos, "d.jpg");

    KvImageCache cache(CacheFolder(), &strip);
    // Two thumbnails are made, b for its new time and d because it is new; a and c still match and
    // are kept.
    EXPECT_EQ(Visit(cache, photos, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}), 2);
    // Read before Release, to show that the in-memory total already matches the files.
    const qint64 before = cache.TotalBytes;
    cache.Release();
    const qint64 m = Minutes(Taken);
    // b keeps its place in the list with its new minute, and d is appended at the end.
    EXPECT_EQ(Read("dir0/filedates.dat"),
              QStringLiteral("a.jpg=%1\r\nb.jpg=%2\r\nc.jpg=%1\r\nd.jpg=%1\r\n")
                  .arg(m)
                  .arg(Minutes(later))
                  .toUtf8());
    EXPECT_EQ(Read("dir0/filesizes.dat"),
              QStringLiteral("a.jpg=%1\r\nb.jpg=%2\r\nc.jpg=%3\r\nd.jpg=%4\r\n")
                  .arg(SizeOf("dir0/a.jpg"))
                  .arg(SizeOf("dir0/b.jpg"))
                  .arg(SizeOf("dir0/c.jpg"))
                  .arg(SizeOf("dir0/d.jpg"))
                  .toUtf8());
    // a's thumbnail is not rewritten, not even with the same bytes.
    EXPECT_EQ(Read("dir0/a.jpg"), thumbA);
    // 300x100 scaled into the 96 box gives a factor of 96/300, so the height is 100*96/300 = 32.
    EXPECT_EQ(imaging::loadImage((CacheFolder() + "dir0/b.jpg").toStdString()).height(), 32);
    const qint64 files =
        SizeOf("dir0/a.jpg") + SizeOf("dir0/b.jpg") + SizeOf("dir0/c.jpg") + SizeOf("dir0/d.jpg");
    EXPECT_EQ(before, files);
    EXPECT_EQ(Read("dirsizes.dat"), photos.toUtf8() + "=" + QByteArray::number(files) + "\r\n");
}

// one takes dir0 and two takes dir1; the folder list is saved most recent first.
TEST_F(CacheTest, TwoFoldersAlternateAtTheTop) {
    const QString one = Folder("one"), two = Folder("two");
    Picture(one, "x.png");
    Picture(two, "y.png");
    KvImageCache cache(CacheFolder(), &strip);
    Visit(cache, one, {"x.png"});
    Visit(cache, two, {"y.png"});
    const QByteArray twoFirst = two.toUtf8() + "=1\r\n" + one.toUtf8() + "=0\r\n";
    const QByteArray oneFirst = one.toUtf8() + "=0\r\n" + two.toUtf8() + "=1\r\n";
    cache.Save();
    EXPECT_TRUE(Read("dirnums.dat").endsWith(twoFirst));
    // Revisiting one makes nothing but moves it back to the top of both lists.
    EXPECT_EQ(Visit(cache, one, {"x.png"}), 0);
    cache.Save();
    EXPECT_TRUE(Read("dirnums.dat").endsWith(oneFirst));
    EXPECT_TRUE(Read("dirsizes.dat").startsWith(one.toUtf8() + "="));
    EXPECT_EQ(Visit(cache, two, {"y.png"}), 0);
    cache.Save();
    EXPECT_TRUE(Read("dirnums.dat").endsWith(twoFirst));
    // The next number stays 2 after revisits, so a number is not handed out twice.
    EXPECT_TRUE(Read("dirnums.dat").startsWith("2\r\n"));
}

// Photos and photos are different folders here, and the names Photo.png and photo.png differ only
// in case.
TEST_F(CacheTest, NamesDifferingInCaseAndNamesWithEqualsAreKeptApart) {
    const QString photos = Folder("photos"), upper = Folder("Photos");
    Picture(photos, "Photo.png", 60, 30);
    Picture(photos, "photo.png", 30, 60);
    Picture(photos, "a=b.png", 40, 40);
    Picture(upper, "Photo.png", 20, 20);
    const QStringList names = {"Photo.png", "photo.png", "a=b.png"};
    {
        KvImageCache cache(CacheFolder(), &strip);
        EXPECT_EQ(Visit(cache, photos, names), 3);
        EXPECT_EQ(Visit(cache, upper, {"Photo.png"}), 1);
    }
    const qint64 m = Minutes(Taken);
    EXPECT_EQ(Read("dir0/filedates.dat"),
              QStringLiteral("Photo.png=%1\r\nphoto.png=%1\r\na=b.png=%1\r\n").arg(m).toUtf8());
    // Each thumbnail is smaller than 96, so its width tells which source picture it came from.
    EXPECT_EQ(imaging::loadImage((CacheFolder() + "dir0/Photo.png").toStdString()).width(), 60);
    EXPECT_EQ(imaging::loadImage((CacheFolder() + "dir0/photo.png").toStdString()).width(), 30);
    // The second folder gets its own subfolder, dir1, although its file name matches one in dir0.
    EXPECT_EQ(imaging::loadImage((CacheFolder() + "dir1/Photo.png").toStdString()).width(), 20);

    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(Visit(cache, photos, names), 0);
    EXPECT_EQ(Visit(cache, upper, {"Photo.png"}), 0);
}

// width, height and quality are passed to SetSizes; clears says whether the change should wipe the
// cache.
struct SettingsCase {
    const char* what;
    int width;
    int height;
    int quality;
    bool clears;
};

class CacheSettings : public CacheTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(CacheSettings, ASizeOrQualityChangeClearsAndRenumbers) {
    const SettingsCase& c = GetParam();
    const QString one = Folder("one"), two = Folder("two");
    Picture(one, "x.png");
    Picture(two, "y.png");
    KvImageCache cache(CacheFolder(), &strip);
    // Quality is set to 1 first, so the "same" case's 1 matches it while the "quality" case's 0
    // differs.
    cache.ThumbQuality = 1;
    Visit(cache, one, {"x.png"});
    Visit(cache, two, {"y.png"});
    // The third argument, the maximum cache size, is 0 here, and the header checks below show that
    // 0 leaves the 100000000 default in place.
    cache.SetSizes(c.width, c.height, 0, c.quality);
    if (!c.clears) {
        EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "dir0/x.png"));
        EXPECT_EQ(cache.FolderNumbers.Count(), 2);
        return;
    }
    // A width or height of 0 and a quality of -1 keep the current value, which is 96 for the sizes
    // and 1 for the quality.
    const int width = c.width > 0 ? c.width : 96, height = c.height > 0 ? c.height : 96;
    const int quality = c.quality >= 0 ? c.quality : 1;
    // Clearing removes every subfolder and resets both the next number and the total to 0.
    EXPECT_FALSE(QFileInfo::exists(CacheFolder() + "dir0"));
    EXPECT_FALSE(QFileInfo::exists(CacheFolder() + "dir1"));
    EXPECT_EQ(Read("dirnums.dat"), Header(0, 0, width, height, quality));
    EXPECT_EQ(Read("dirsizes.dat"), QByteArray());
    // The folder still open fills again into a fresh subfolder numbered from 0.
    EXPECT_EQ(Visit(cache, one, {"x.png"}), 1);
    EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "dir0/x.png"));
    cache.Save();
    EXPECT_EQ(Read("dirnums.dat"),
              Header(1, SizeOf("dir0/x.png"), width, height, quality) + one.toUtf8() + "=0\r\n");
}

// Cases that change something clear the cache; "same" (96, 96, 1) and "nothing" (0, 0, -1) leave
// it as it is.
INSTANTIATE_TEST_SUITE_P(Cases, CacheSettings,
                         ::testing::Values(SettingsCase{"width", 128, 0, -1, true},
                                           SettingsCase{"height", 0, 64, -1, true},
                                           SettingsCase{"quality", 0, 0, 0, true},
                                           SettingsCase{"same", 96, 96, 1, false},
                                           SettingsCase{"nothing", 0, 0, -1, false}),
                         CaseName<SettingsCase>);

TEST_F(CacheTest, EvictionRemovesExactlyTheLeastRecentFolder) {
    const QStringList folders = {Folder("a"), Folder("b"), Folder("c")};
    for (const QString& folder : folders)
        Picture(folder, "p.png");
    KvImageCache cache(CacheFolder(), &strip);
    for (const QString& folder : folders)
        Visit(cache, folder, {"p.png"});
    // Visiting a again makes the recency order a, c, b, so b is the least recent.
    Visit(cache, folders[0], {"p.png"}); // now b is the least recent
    const qint64 total = cache.TotalBytes;
    const qint64 sizeOfB = SizeOf("dir1/p.png");

    // A maximum of 1 byte drops only b (dir1); the header keeps next at 3, stores max 1 and lists
    // a=0 and c=2.
    cache.SetSizes(0, 0, 1, -1);
    EXPECT_FALSE(QFileInfo::exists(CacheFolder() + "dir1"));
    EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "dir0/p.png"));
    EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "dir2/p.png"));
    EXPECT_EQ(cache.TotalBytes, total - sizeOfB);
    EXPECT_EQ(Read("dirnums.dat"), Header(3, total - sizeOfB, 96, 96, 82, 1) + folders[0].toUtf8() +
                                       "=0\r\n" + folders[2].toUtf8() + "=2\r\n");

    // The cache is still over its limit, so raising the maximum to 2 removes the next least recent
    // folder, c, and only that one.
    cache.SetSizes(0, 0, 2, -1); // one folder per change
    EXPECT_FALSE(QFileInfo::exists(CacheFolder() + "dir2"));
    cache.SetSizes(0, 0, 3, -1);
    EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "dir0/p.png")); // the last one stays
    // One folder is left even though its bytes still exceed the limit of 3.
    EXPECT_EQ(cache.FolderNumbers.Count(), 1);
}

// dirnums is the damaged header text; the other fields are the values the cache is expected to
// take from it.
struct DamagedCase {
    const char* what;
    const char* dirnums;
    qint64 next;
    qint64 total;
    int width;
    int quality;
};

class DamagedHeader : public CacheTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedHeader, TakesDefaultsAndNeverReusesANumber) {
    const DamagedCase& c = GetParam();
    root.write("cache/dirnums.dat", c.dirnums);
    root.write("cache/dirsizes.dat", "/old/=700\r\n");
    // Without this marker the cache would be cleared as not yet in sRGB, as the test further down
    // shows.
    root.write("cache/srgb.dat", "a cache of sRGB thumbnails\r\n");
    // A file in dir0 that no list mentions; whichever subfolder the next visit uses must not
    // contain it.
    root.write("cache/dir0/stale.png", "left over");
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(cache.NextFolderNumber, c.next);
    EXPECT_EQ(cache.TotalBytes, c.total);
    EXPECT_EQ(cache.MaxCacheSize, 100000000);
    EXPECT_EQ(cache.ThumbWidth, c.width);
    EXPECT_EQ(cache.ThumbHeight, 96);
    EXPECT_EQ(cache.ThumbQuality, c.quality);
    // After a damaged load, the folder-number list and the folder-size list hold the same count.
    EXPECT_EQ(cache.FolderNumbers.Count(), cache.FolderSizes.Count());

    const QString photos = Folder("photos");
    Picture(photos, "p.png");
    EXPECT_EQ(Visit(cache, photos, {"p.png"}), 1);
    const QString subfolder = cache.CurrentSubfolder;
    // The visit's subfolder is numbered from the repaired next number: in "badLines" the header
    // says 0 but folder 3 is already in use, so dir4 is used.
    EXPECT_EQ(subfolder, QStringLiteral("dir%1").arg(c.next));
    EXPECT_TRUE(QFileInfo::exists(CacheFolder() + subfolder + "/p.png"));
    EXPECT_FALSE(QFileInfo::exists(CacheFolder() + subfolder + "/stale.png"));
}

// "empty" ignores the 700 in dirsizes.dat; "short" reads two fields and defaults the rest;
// non-numbers and a zero width fall back to defaults; LF-only lines are read; lines without '=' or
// with a non-numeric folder are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeader,
    ::testing::Values(DamagedCase{"empty", "", 0, 700 * 0, 96, 1},
                      DamagedCase{"short", "4\r\n1234\r\n", 4, 1234, 96, 1},
                      DamagedCase{"text", "x\r\ny\r\nz\r\nw\r\nv\r\nu\r\n", 0, 0, 96, 1},
                      DamagedCase{"zeroWidth", "0\r\n0\r\n0\r\n0\r\n96\r\n2\r\n", 0, 0, 96, 2},
                      DamagedCase{"lfOnly", "1\n10\n100000000\n64\n96\n0\n/old/=0\n", 1, 10, 64, 0},
                      DamagedCase{"badLines",
                                  "0\r\n5\r\n100000000\r\n96\r\n96\r\n1\r\nno separator\r\n"
                                  "/x/=../../etc\r\n/old/=3\r\n/dup/=3\r\n",
                                  4, 5, 96, 1}),
    CaseName<DamagedCase>);

// Thumbnails made before they were stored in sRGB are made again, once; the cache's
// settings stay.
TEST_F(CacheTest, ACacheOfThumbnailsNotYetInSrgbIsFilledAnewOnce) {
    // A 64x64, quality-2 cache with one folder and a 700-byte thumbnail, but no srgb.dat marker.
    root.write("cache/dirnums.dat", "1\r\n700\r\n100000000\r\n64\r\n64\r\n2\r\n/old/=0\r\n");
    root.write("cache/dirsizes.dat", "/old/=700\r\n");
    root.write("cache/dir0/filesizes.dat", "a.png=700\r\n");
    root.write("cache/dir0/a.png", QByteArray(700, 'x'));
    {
        KvImageCache cache(CacheFolder(), &strip);
        EXPECT_EQ(cache.ThumbWidth, 64);
        EXPECT_EQ(cache.ThumbQuality, 2);
        // The settings survive the clearing, while the folders and their bytes are forgotten and
        // dir0 is removed.
        EXPECT_EQ(cache.TotalBytes, 0);
        EXPECT_EQ(cache.FolderNumbers.Count(), 0);
        EXPECT_FALSE(QFileInfo::exists(CacheFolder() + "dir0"));
        EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "srgb.dat"));
        cache.Save();
    }
    const QString photos = Folder("photos");
    Picture(photos, "p.png");
    {
        KvImageCache cache(CacheFolder(), &strip);
        EXPECT_EQ(Visit(cache, photos, {"p.png"}), 1);
    }
    KvImageCache cache(CacheFolder(), &strip);
    // The third run keeps the folder the second run made, so the clearing happens only once.
    EXPECT_EQ(cache.FolderNumbers.Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(CacheFolder() + "dir0/p.png"));
}

TEST_F(CacheTest, AMissingSubfolderIsRecreatedAndItsBytesForgotten) {
    const QString photos = Folder("photos");
    Picture(photos, "a.png");
    Picture(photos, "b.png");
    {
        KvImageCache cache(CacheFolder(), &strip);
        Visit(cache, photos, {"a.png", "b.png"});
    }
    // The subfolder is removed while its folder is still listed in dirnums.dat.
    QDir(CacheFolder() + "dir0").removeRecursively();
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(Visit(cache, photos, {"a.png", "b.png"}), 2);
    const qint64 files = SizeOf("dir0/a.png") + SizeOf("dir0/b.png");
    // Only the new files count, and the bytes the lost subfolder held are not added back in.
    EXPECT_EQ(cache.FolderBytes, files);
    EXPECT_EQ(cache.TotalBytes, files);
}

TEST_F(CacheTest, DatesWithoutSizesKeepTheThumbnailsAndRebuildTheSizes) {
    const QString photos = Folder("photos");
    Picture(photos, "a.png");
    Picture(photos, "b.png");
    {
        KvImageCache cache(CacheFolder(), &strip);
        Visit(cache, photos, {"a.png", "b.png"});
    }
    const QByteArray sizes = Read("dir0/filesizes.dat");
    const QByteArray folderSizes = Read("dirsizes.dat");
    // The dates remain, so the thumbnails count as valid and only the size list has to be rebuilt
    // from the files.
    QFile::remove(CacheFolder() + "dir0/filesizes.dat");
    {
        KvImageCache cache(CacheFolder(), &strip);
        EXPECT_EQ(Visit(cache, photos, {"a.png", "b.png"}), 0);
    }
    // The rebuilt size list and the folder sizes match the originals byte for byte.
    EXPECT_EQ(Read("dir0/filesizes.dat"), sizes);
    EXPECT_EQ(Read("dirsizes.dat"), folderSizes);
}

TEST_F(CacheTest, AnUnwritableCacheStillShowsThumbnails) {
    // A regular file where a folder should be means the cache folder can never be created.
    root.write("blocker", "a regular file where the cache's parent should be");
    const QString photos = Folder("photos");
    Picture(photos, "a.jpg");
    KvImageCache cache(root.path() + "blocker/cache/", &strip);
    EXPECT_EQ(Visit(cache, photos, {"a.jpg"}), 1);
    // The item shows the source image itself, because no thumbnail could be stored.
    EXPECT_EQ(strip.itemSource(0), photos + "a.jpg");
    EXPECT_TRUE(cache.FileDates.Count() == 0);
    EXPECT_EQ(Visit(cache, Folder("other"), {}), 0);
    // Nothing was kept, so the thumbnail is made again.
    EXPECT_EQ(Visit(cache, photos, {"a.jpg"}), 1);
}

TEST_F(CacheTest, FormatsThatCannotBeWrittenGetAJpegUnderTheirOwnName) {
    const QString photos = Folder("photos");
    Picture(photos, "camera.nef", 300, 200); // JPEG content under a raw name
    Picture(photos, "broken.png");
    // Truncating changes the modification time, so Taken is set again afterwards.
    QFile::resize(photos + "broken.png", 20);
    SetModified(photos + "broken.png", Taken);
    KvImageCache cache(CacheFolder(), &strip);
    QSignalSpy progress(&cache, &KvImageCache::progress);
    // Only the raw-named file yields a thumbnail, yet progress counts the failed one too, ending
    // at 2 of 2.
    EXPECT_EQ(Visit(cache, photos, {"camera.nef", "broken.png"}), 1);
    EXPECT_EQ(progress.last(), QVariantList({2, 2}));
    const std::string thumb = (CacheFolder() + "dir0/camera.nef").toStdString();
    // The thumbnail is stored under its source's .nef name but holds JPEG data.
    EXPECT_EQ(imaging::sniffFormat(fixtures::readBytes(thumb), "nef"), imaging::ImageFormat::Jpeg);
    EXPECT_EQ(imaging::loadImage(thumb).width(), 96);
    EXPECT_EQ(strip.itemSource(1), photos + "broken.png");
    // The broken file gets no date entry, so it is tried again on a later visit.
    EXPECT_FALSE(cache.FileDates.Contains("broken.png"));
    EXPECT_EQ(Visit(cache, photos, {"camera.nef"}), 0);
}

// The file does not exist, so it has no modification time to check.
TEST_F(CacheTest, AnImageWithoutAReadableTimeIsShownUncached) {
    const QString photos = Folder("photos");
    KvImageCache cache(CacheFolder(), &strip);
    cache.EnterFolder(photos);
    strip.clear();
    // An empty path comes back and no work is queued, so Busy stays false.
    EXPECT_EQ(cache.GetThumb(photos + "gone.jpg", strip.addItem()), QString());
    EXPECT_FALSE(cache.Busy());
    EXPECT_EQ(strip.itemSource(0), photos + "gone.jpg");
}

} // namespace
