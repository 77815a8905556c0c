// The thumbnail cache on a disk that is full: the strip still fills, from memory, and the
// user hears of it once for each folder, not once for each thumbnail.
#include "FaultInjection.h"
#include "ImageFixtures.h"
#include "TempFolder.h"
#include "thumbs/KvImageCache.h"
#include "widgets/ThumbStrip.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <gtest/gtest.h>

using namespace vistorn;
using test::FaultCall;

namespace {

struct Visit {
    int made = 0;
    int fromSource = 0; // items the strip shows from the image, not from a cache file
};

Visit Enter(KvImageCache& cache, widgets::ThumbStrip& strip, const QString& folder) {
    QSignalSpy made(&cache, &KvImageCache::thumbnailMade);
    cache.EnterFolder(folder);
    strip.clear();
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        cache.GetThumb(folder + name, strip.addItem());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cache.Busy(); }, 60000));
    Visit visit{int(made.count()), 0};
    for (int i = 0; i < strip.count(); ++i)
        visit.fromSource += strip.itemSource(i) == folder + names.value(i) ? 1 : 0;
    return visit;
}

TEST(CacheFullDiskTest, TheStripFillsAndTheUserIsToldOnceForEachFolder) {
    test::TempFolder root;
    for (const char* name : {"a/1.png", "a/2.png", "a/3.png", "b/1.png", "b/2.png"}) {
        QDir().mkpath(QFileInfo(root.file(name)).path());
        test::WriteQuadrantPicture(root.file(name), 64, 48);
    }
    widgets::ThumbStrip strip;
    KvImageCache cache(root.file("cache/"), &strip);
    QSignalSpy told(&cache, &KvImageCache::storeFailed);
    {
        const test::ScopedFault full(FaultCall::Write, 1, ENOSPC, true);
        const Visit a = Enter(cache, strip, root.file("a/"));
        EXPECT_EQ(a.made, 3);
        EXPECT_EQ(a.fromSource, 3);
        ASSERT_EQ(told.count(), 1);
        EXPECT_TRUE(told.at(0).at(0).toString().contains(QStringLiteral("No space left")))
            << told.at(0).at(0).toString().toStdString();
        EXPECT_EQ(Enter(cache, strip, root.file("b/")).made, 2);
        EXPECT_EQ(told.count(), 2);
    }
    // Room again: the thumbnails are made once more and kept this time, without a word.
    const Visit again = Enter(cache, strip, root.file("a/"));
    EXPECT_EQ(again.made, 3);
    EXPECT_EQ(again.fromSource, 0);
    EXPECT_EQ(told.count(), 2);
}

} // namespace
