// The thumbnail cache against what it finds on disk: damaged thumbnails, a second copy of
// the program on the same cache, and file names that are not UTF-8.
#include "CacheTestFixture.h"
#include "FixtureImages.h"
#include "TempFolder.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImageSaver.h"
#include "platform/NativeNames.h"
#include "thumbs/KvImageCache.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vistorn;
namespace fixtures = vistorn::imaging::testing;

namespace {

// Each test gets a root TempFolder that holds the cache folder and the picture folders, plus one
// ThumbStrip that the caches show their items in.
class CacheHostileTest : public ::testing::Test {
protected:
    QString CacheFolder() const { return root.path() + QStringLiteral("cache/"); }
    QString Folder(const QString& name) const { return root.path() + name + QLatin1Char('/'); }

    // A real JPEG at `path`, written through the raw bytes of the name.
    static void Picture(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        fixtures::writeBytes(platform::nativePath(path),
                             imaging::encodeImage(fixtures::noisy(120, 80), "jpg"));
    }

    // Enters the folder, asks for every thumbnail and waits; returns how many were made.
    int Visit(KvImageCache& cache, widgets::ThumbStrip& items, const QString& folder,
              const QStringList& names) {
        return test::VisitFolder(cache, items, folder, names);
    }

    QByteArray Read(const QString& relative) const {
        return test::ReadFile(CacheFolder() + relative);
    }

    test::TempFolder root;
    widgets::ThumbStrip strip;
};

struct Damage {
    std::string what;
    std::function<QByteArray(const QByteArray&)> apply;
};

// Each Damage case rewrites the thumbnail cached for a.jpg. A second cache over the same folder
// must notice the damage and make the thumbnail again.
class DamagedThumbnail : public CacheHostileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedThumbnail, IsRemadeFromTheImageAndTheListsFollow) {
    const QString photos = Folder("photos");
    Picture(photos + "a.jpg");
    {
        // The first cache makes dir0/a.jpg and is destroyed at the closing brace, before the
        // thumbnail file is touched.
        KvImageCache cache(CacheFolder(), &strip);
        ASSERT_EQ(Visit(cache, strip, photos, {"a.jpg"}), 1);
    }
    const QString thumb = CacheFolder() + "dir0/a.jpg";
    {
        QFile file(thumb);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray damaged = GetParam().apply(file.readAll());
        // The file is cut to nothing before the damaged bytes go in, so a shorter result leaves no
        // old tail behind.
        file.resize(0);
        file.write(damaged);
    }
    {
        KvImageCache cache(CacheFolder(), &strip);
        Visit(cache, strip, photos, {"a.jpg"});
        // Damage that keeps the size shows only when the strip decodes the file.
        if (strip.itemSource(0) == thumb)
            strip.loadItemNow(0);
        // The remaking runs in the background, so the test allows 60 seconds for the cache to go
        // idle before the item must decode.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.Busy(); }, 60000));
        EXPECT_FALSE(strip.loadItemNow(0).isNull());
    }
    // The thumbnail on disk now loads. filesizes.dat and dirsizes.dat both record the remade
    // thumbnail's size, as CRLF-ended lines keyed by a.jpg and by the photos path.
    EXPECT_NO_THROW(imaging::loadImage(thumb.toStdString()));
    EXPECT_EQ(Read("dir0/filesizes.dat"),
              "a.jpg=" + QByteArray::number(QFileInfo(thumb).size()) + "\r\n");
    EXPECT_EQ(Read("dirsizes.dat"),
              photos.toUtf8() + "=" + QByteArray::number(QFileInfo(thumb).size()) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedThumbnail,
    ::testing::Values(Damage{"CutInHalf",
                             [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); }},
                      Damage{"Emptied", [](const QByteArray&) { return QByteArray(); }},
                      Damage{"RandomBytesOfTheSameSize",
                             [](const QByteArray& bytes) {
                                 // The generator is seeded with 7, so the noise is the same on
                                 // every run.
                                 QByteArray noise(bytes.size(), '\0');
                                 QRandomGenerator generator(7);
                                 for (char& byte : noise)
                                     byte = char(generator.bounded(256));
                                 return noise;
                             }}),
    [](const ::testing::TestParamInfo<Damage>& param) { return param.param.what; });

TEST_F(CacheHostileTest, ASecondCopyKeepsItsThumbnailsInMemoryAndLeavesTheFirstsCacheAlone) {
    const QString photos = Folder("photos");
    const QString other = Folder("other");
    Picture(photos + "a.jpg");
    Picture(other + "b.jpg");
    // The first cache holds the lock and so works on disk. Its three list files are read after
    // Save, to be compared later.
    KvImageCache first(CacheFolder(), &strip);
    ASSERT_FALSE(first.InMemoryOnly());
    ASSERT_EQ(Visit(first, strip, photos, {"a.jpg"}), 1);
    first.Save();
    const QByteArray numbers = Read("dirnums.dat");
    const QByteArray sizes = Read("dirsizes.dat");
    const QByteArray dates = Read("dir0/filedates.dat");
    {
        widgets::ThumbStrip secondStrip;
        // The second cache over the same folder finds the lock held, works in memory only, and
        // gives a reason.
        KvImageCache second(CacheFolder(), &secondStrip);
        EXPECT_TRUE(second.InMemoryOnly());
        EXPECT_FALSE(second.InMemoryReason().isEmpty());
        // Made and shown, never written: the other folder would otherwise take dir0's number.
        EXPECT_EQ(Visit(second, secondStrip, other, {"b.jpg"}), 1);
        // Its item points at the picture itself, not at a file in the cache.
        EXPECT_EQ(secondStrip.itemSource(0), other + "b.jpg");
        EXPECT_FALSE(secondStrip.loadItemNow(0).isNull());
        EXPECT_EQ(Visit(second, secondStrip, photos, {"a.jpg"}), 1);
        // Clear and SetSizes on the in-memory copy must leave the disk alone too. The unchanged
        // files and the absence of dir1 below check this.
        second.Clear();
        second.SetSizes(0, 0, 1, -1); // an eviction the first copy would never see
    }
    EXPECT_EQ(Read("dirnums.dat"), numbers);
    EXPECT_EQ(Read("dirsizes.dat"), sizes);
    EXPECT_EQ(Read("dir0/filedates.dat"), dates);
    EXPECT_FALSE(QFileInfo::exists(CacheFolder() + "dir1"));
    // The first copy goes on using its cache, and hands it on when it ends.
    EXPECT_EQ(Visit(first, strip, photos, {"a.jpg"}), 0);
    // Release lets go of the lock, so a fresh cache on the folder does not work in memory only.
    first.Release();
    KvImageCache next(CacheFolder(), &strip);
    EXPECT_FALSE(next.InMemoryOnly());
}

TEST_F(CacheHostileTest, ALockLeftByACopyThatEndedIsTakenOver) {
    // A process that has ended, whose lock file stayed behind as after a crash.
    const pid_t child = ::fork();
    // The child ends at once and is reaped, so its pid belongs to a process that is no longer
    // running.
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // The lock file gets that pid, the application name and the host name, one per line, as a lock
    // left behind by that process.
    root.write("cache/" + KvImageCache::LockName,
               QByteArray::number(child) + "\n" + QCoreApplication::applicationName().toUtf8() +
                   "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    KvImageCache cache(CacheFolder(), &strip);
    EXPECT_FALSE(cache.InMemoryOnly());
    widgets::ThumbStrip secondStrip;
    KvImageCache second(CacheFolder(), &secondStrip);
    EXPECT_TRUE(second.InMemoryOnly()); // and it is held now
}

TEST_F(CacheHostileTest, ClearingKeepsTheLockHeld) {
    KvImageCache first(CacheFolder(), &strip);
    // Clear empties the cache but must not drop the lock, so the second cache still works in
    // memory only.
    first.Clear();
    KvImageCache second(CacheFolder(), &strip);
    EXPECT_TRUE(second.InMemoryOnly());
}

TEST_F(CacheHostileTest, ANameThatIsNotUtf8IsShownButNeverWrittenToTheLists) {
    const QString photos = Folder("photos");
    // The name's raw bytes are not valid UTF-8. nameFromNative turns them into a QString that
    // Picture maps back to those bytes when it writes the file.
    const QString raw = platform::nameFromNative(QByteArray("caf\xe9.jpg"));
    Picture(photos + raw);
    Picture(photos + "plain.jpg");
    {
        KvImageCache cache(CacheFolder(), &strip);
        EXPECT_EQ(Visit(cache, strip, photos, {raw, "plain.jpg"}), 2);
        // The strip shows that picture from its source file rather than from a cached copy.
        EXPECT_EQ(strip.itemSource(0), photos + raw);
        EXPECT_FALSE(strip.loadItemNow(0).isNull());
    }
    // Only plain.jpg gets a cached thumbnail and a line in filesizes.dat. The other name is kept
    // out of dir0 altogether.
    EXPECT_EQ(QDir(CacheFolder() + "dir0").entryList(QDir::Files),
              QStringList({"filedates.dat", "filesizes.dat", "plain.jpg"}));
    EXPECT_TRUE(Read("dir0/filesizes.dat").startsWith("plain.jpg="));
    EXPECT_EQ(Read("dir0/filesizes.dat").count('\n'), 1);
}

} // namespace
