// The cache's background work: leaving a folder, dropping what it no longer needs, and
// keeping what was made when it is released during a fill.
#include "CacheTestFixture.h"
#include "platform/BackgroundWork.h"

#include <future>

using namespace vistorn;
using namespace vistorn::test;

namespace {

// Leaving a folder hands its lists to the file-writing thread instead of waiting for the
// disk; they are there once that thread gets to them, and the folder reads them back.
TEST_F(CacheTest, LeavingAFolderDoesNotWaitForItsListsToBeWritten) {
    const QString photos = Folder("photos"), empty = Folder("empty");
    Picture(photos, "x.png");
    QDir().mkpath(empty);
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(Visit(cache, photos, {"x.png"}), 1);
    std::promise<void> release;
    const auto held = std::make_shared<platform::JobCount>();
    platform::BackgroundWork::instance().startWriting(
        held, [released = release.get_future().share()] { released.wait(); });
    Visit(cache, empty, {}); // would never return if it waited for the held thread
    EXPECT_EQ(Read("dir0/filedates.dat"), "<missing>");
    release.set_value();
    held->waitUntilIdle();
    EXPECT_EQ(Visit(cache, photos, {"x.png"}), 0);
    cache.Save();
    EXPECT_TRUE(Read("dir0/filedates.dat").startsWith("x.png="));
}

TEST_F(CacheTest, EnteringAnotherFolderDropsTheOutstandingWork) {
    const QString big = Folder("big"), small = Folder("small");
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << QStringLiteral("p%1.jpg").arg(i);
        Picture(big, names.last(), 1600, 1200);
    }
    Picture(small, "s.png");
    KvImageCache cache(CacheFolder(), &strip);
    cache.EnterFolder(big);
    for (int i = 0; i < names.size(); ++i)
        cache.GetThumb(big + names[i], strip.addItem());
    cache.EnterFolder(small);
    cache.Save(); // after the lists of the folder left, written in the background
    QSignalSpy made(&cache, &KvImageCache::thumbnailMade);
    const QStringList before = QDir(CacheFolder() + "dir0").entryList(QDir::Files);
    const QByteArray dates = Read("dir0/filedates.dat");
    cache.WaitForWorkers();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(made.count(), 0);
    EXPECT_FALSE(cache.Busy());
    EXPECT_EQ(QDir(CacheFolder() + "dir0").entryList(QDir::Files), before);
    EXPECT_EQ(Read("dir0/filedates.dat"), dates);
    EXPECT_EQ(cache.FileDates.Count(), 0);
    EXPECT_EQ(Visit(cache, small, {"s.png"}), 1);
}

TEST_F(CacheTest, ReleasingDuringAFillKeepsWhatWasMade) {
    const QString big = Folder("big");
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << QStringLiteral("p%1.jpg").arg(i);
        Picture(big, names.last(), 1600, 1200);
    }
    {
        KvImageCache cache(CacheFolder(), &strip);
        cache.EnterFolder(big);
        for (const QString& name : names)
            cache.GetThumb(big + name, strip.addItem());
    } // destroyed while filling
    NameValueList dates, sizes;
    dates.Load(CacheFolder() + "dir0/filedates.dat");
    sizes.Load(CacheFolder() + "dir0/filesizes.dat");
    const int kept = dates.Count();
    EXPECT_EQ(sizes.Count(), kept);
    EXPECT_EQ(QDir(CacheFolder() + "dir0").entryList({"*.jpg"}, QDir::Files).size(), kept);
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_EQ(Visit(cache, big, names), names.size() - kept);
}

} // namespace
