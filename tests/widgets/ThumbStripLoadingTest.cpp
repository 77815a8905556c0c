// The thumbnail strip with real decoders: pictures that arrive from the worker pool, the
// bounded cache and loads that go stale under a clear or the strip's end.
#include "ThumbStripFixture.h"
#include "platform/BackgroundWork.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vistorn::widgets {
namespace {

using namespace striptest;

struct Pictures {
    TempFolder folder;
    QString wide;     // red, 200 × 100 PNG
    QString tall;     // blue, 120 × 160 JPEG
    QString small;    // red, 40 × 30 PNG: smaller than the thumbnail
    QString sideways; // JPEG stored 200 × 100, red left, blue right, EXIF orientation 6
    QString corrupt;  // PNG signature, then rubbish
    QString empty;    // zero bytes
    QString missing;  // no such file
    Pictures() {
        wide = save(folder, "wide.png", solid(200, 100, kRed));
        tall = save(folder, "tall.jpg", solid(120, 160, kBlue));
        small = save(folder, "small.png", solid(40, 30, kRed));
        imaging::Image turned = solid(200, 100, kRed);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x) {
                std::uint8_t* p = turned.pixel(x, y);
                p[0] = std::uint8_t(kBlue.red());
                p[1] = std::uint8_t(kBlue.green());
                p[2] = std::uint8_t(kBlue.blue());
            }
        // "Exif\0\0", little-endian TIFF, one IFD entry: Orientation (0x112) = 6.
        turned.metadata().exif = {'E',  'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0,
                                  0x12, 1,   3,   0,   1, 0, 0,   0,   6,    0, 0, 0, 0, 0, 0, 0};
        turned.setOrientation(6);
        sideways = save(folder, "sideways.jpg", turned);
        corrupt = folder.write("corrupt.png",
                               QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(500, '\x55'));
        empty = folder.write("empty.jpg", QByteArray());
        missing = folder.file("missing.png");
    }
};

TEST(ThumbStrip, SourcesLoadFittedOnWorkersAndShowTheirPictures) {
    Pictures pictures;
    struct Case {
        QString source;
        QSize fitted; // empty: cannot be decoded, the placeholder shows
        QColor top;   // at the middle of the picture's upper and lower quarter
        QColor bottom;
    };
    const QList<Case> cases = {
        {pictures.wide, {80, 40}, kRed, kRed},
        {pictures.tall, {45, 60}, kBlue, kBlue},
        {pictures.small, {40, 30}, kRed, kRed},     // never enlarged
        {pictures.sideways, {30, 60}, kRed, kBlue}, // turned upright: the left half on top
        {pictures.corrupt, {}, {}, {}},
        {pictures.empty, {}, {}, {}},
        {pictures.missing, {}, {}, {}},
    };
    StripFixture f(440, 300);
    for (const Case& c : cases)
        f.strip.setItemSource(f.strip.addItem(), c.source);

    // Everything arrives without the UI thread decoding: wait until no thumbnail shows the
    // bare background any more.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage image = shot(f.strip);
            for (int i = 0; i < f.strip.count(); ++i)
                if (image.pixelColor(thumbRect(f.strip, i).center()) == kThumb)
                    return false;
            return true;
        }(),
        20000);
    EXPECT_EQ(f.strip.loadsInFlight(), 0);

    const QImage image = shot(f.strip);
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.source.toStdString());
        const QRect thumb = thumbRect(f.strip, i);
        const QColor middle = image.pixelColor(thumb.center());
        if (c.fitted.isEmpty()) {
            for (const QColor& fixture : {kRed, kBlue})
                EXPECT_FALSE(near(middle, fixture)) << middle.name().toStdString();
            EXPECT_TRUE(f.strip.loadItemNow(i).isNull());
            continue;
        }
        const QRect picture(thumb.x() + (thumb.width() - c.fitted.width()) / 2,
                            thumb.y() + (thumb.height() - c.fitted.height()) / 2, c.fitted.width(),
                            c.fitted.height());
        const int quarter = picture.height() / 4;
        EXPECT_TRUE(near(image.pixelColor(picture.center().x(), picture.top() + quarter), c.top));
        EXPECT_TRUE(
            near(image.pixelColor(picture.center().x(), picture.bottom() - quarter), c.bottom));
        // Outside the fitted picture the thumbnail's background shows: proportions kept.
        if (picture.top() > thumb.top()) {
            EXPECT_EQ(image.pixelColor(thumb.center().x(), thumb.top()), kThumb);
        }
        if (picture.left() > thumb.left()) {
            EXPECT_EQ(image.pixelColor(thumb.left(), thumb.center().y()), kThumb);
        }
        EXPECT_EQ(f.strip.loadItemNow(i).size(), c.fitted);
    }
}

TEST(ThumbStrip, FilterDecidesHowThumbnailsAreScaled) {
    // One-pixel stripes, halved: nearest neighbour keeps pure colours, the others blend.
    TempFolder folder;
    imaging::Image stripes = solid(160, 120, Qt::black);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; x += 2)
            std::fill_n(stripes.pixel(x, y), 3, std::uint8_t(255));
    const QString source = save(folder, "stripes.png", stripes);
    for (const auto filter :
         {ThumbStrip::Filter::None, ThumbStrip::Filter::Linear, ThumbStrip::Filter::Lanczos}) {
        SCOPED_TRACE(int(filter));
        ThumbStrip strip;
        strip.setThumbSize(80, 60);
        strip.setFilter(filter);
        strip.setItemSource(strip.addItem(), source);
        const QImage thumb = strip.loadItemNow(0);
        ASSERT_EQ(thumb.size(), QSize(80, 60));
        const int grey = qGray(thumb.pixel(40, 30));
        if (filter == ThumbStrip::Filter::None) {
            EXPECT_TRUE(grey == 0 || grey == 255) << grey;
        } else
            EXPECT_TRUE(grey > 60 && grey < 195) << grey;
    }
}

TEST(ThumbStrip, GivenImagesRedrawAndCaptions) {
    TempFolder folder;
    const QString source = save(folder, "picture.png", solid(80, 60, kRed));
    StripFixture f(440, 300);
    f.addItems(2);
    f.strip.setItemSource(0, source);
    QTRY_VERIFY(near(shot(f.strip).pixelColor(thumbRect(f.strip, 0).center()), kRed));

    // The cached thumbnail stays until the item is redrawn from its changed source.
    save(folder, "picture.png", solid(80, 60, kBlue));
    EXPECT_TRUE(near(shot(f.strip).pixelColor(thumbRect(f.strip, 0).center()), kRed));
    f.strip.redrawItem(0);
    QTRY_VERIFY(near(shot(f.strip).pixelColor(thumbRect(f.strip, 0).center()), kBlue));

    // A handed-in image shows without any source, and goes when a source is set.
    QImage green(80, 60, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 20));
    f.strip.setItemImage(1, green);
    EXPECT_EQ(shot(f.strip).pixelColor(thumbRect(f.strip, 1).center()), QColor(20, 200, 20));
    f.strip.setItemSource(1, source);
    QTRY_VERIFY(near(shot(f.strip).pixelColor(thumbRect(f.strip, 1).center()), kBlue));

    // Captions are drawn in the gap below the thumbnail with their colour.
    QFont font = f.strip.font();
    font.setPixelSize(14);
    font.setBold(true);
    f.strip.setCaptionFont(font, QColor(0, 160, 0));
    f.strip.setItemCaption(0, QStringLiteral("MMMM"));
    EXPECT_EQ(f.strip.itemCaption(0), QStringLiteral("MMMM"));
    const QImage image = shot(f.strip);
    const QRect cell = f.strip.itemRect(0);
    const QRect gap(cell.x(), cell.y() + kPad + 60, cell.width(), 16);
    int captionPixels = 0;
    for (int y = gap.top(); y <= gap.bottom(); ++y)
        for (int x = gap.left(); x <= gap.right(); ++x)
            captionPixels += near(image.pixelColor(x, y), QColor(0, 160, 0), 60) ? 1 : 0;
    EXPECT_GT(captionPixels, 10);
}

TEST(ThumbStrip, CacheStaysBoundedScrollingThroughAThousandItems) {
    TempFolder folder;
    const QString source = save(folder, "tiny.png", solid(8, 8, kRed));
    StripFixture f(400, 300, 32, 24, 0); // 10 columns of 40 px, rows of 32 px
    f.addItems(1000, source);
    QScrollBar* bar = f.strip.verticalScrollBar();
    int largest = 0;
    for (int value = 0;; value += bar->pageStep()) {
        bar->setValue(value);
        shot(f.strip); // paints, and so asks for the items in view
        QTRY_COMPARE_WITH_TIMEOUT(f.strip.loadsInFlight(), 0, 20000);
        largest = std::max(largest, f.strip.cachedCount());
        if (bar->value() == bar->maximum())
            break;
    }
    EXPECT_LE(largest, ThumbStrip::CachedThumbnails);
    EXPECT_EQ(f.strip.cachedCount(), ThumbStrip::CachedThumbnails);
    // The last items are drawn from the cache, not lost to it.
    const QImage image = shot(f.strip);
    EXPECT_TRUE(near(image.pixelColor(thumbRect(f.strip, 999).center()), kRed));
    EXPECT_TRUE(near(image.pixelColor(thumbRect(f.strip, 990).center()), kRed));
}

TEST(ThumbStrip, CacheForgetsTheThumbnailsDrawnLongestAgo) {
    TempFolder folder;
    const QString source = save(folder, "tiny.png", solid(8, 8, kRed));
    StripFixture f(400, 64, 32, 24, 0); // screens of 2 rows × 10 columns, 7 screens cached
    f.addItems(200, source);
    QScrollBar* bar = f.strip.verticalScrollBar();
    ASSERT_EQ(bar->pageStep(), 64);
    // Draws a screen and says whether it had to load anything.
    auto show = [&](int screen) {
        bar->setValue(screen * 64);
        shot(f.strip);
        const bool loaded = f.strip.loadsInFlight() > 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.strip.loadsInFlight() == 0; }, 20000));
        return loaded;
    };
    EXPECT_TRUE(show(0));
    EXPECT_TRUE(show(1));
    EXPECT_FALSE(show(0)); // drawn again: now the most recent, though loaded first
    for (int screen = 2; screen <= 7; ++screen)
        EXPECT_TRUE(show(screen));
    EXPECT_EQ(f.strip.cachedCount(), ThumbStrip::CachedThumbnails);
    // Eight screens went through a cache of seven: the one not drawn since went.
    EXPECT_FALSE(show(0));
    EXPECT_TRUE(near(shot(f.strip).pixelColor(thumbRect(f.strip, 0).center()), kRed));
    EXPECT_TRUE(show(1));
}

// Big enough that decoding takes a while, so loads are still running when the strip goes.
QString slowPicture(const TempFolder& folder) {
    imaging::Image image = solid(1600, 1200, kRed);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            image.pixel(x, y)[1] = std::uint8_t((x * 7 + y * 13) & 0x3F);
    return save(folder, "slow.png", image);
}

TEST(ThumbStrip, ClearWhileLoadingDropsStaleResults) {
    TempFolder folder;
    const QString source = slowPicture(folder);
    StripFixture f(440, 300);
    f.addItems(40, source);
    shot(f.strip);
    ASSERT_GT(f.strip.loadsInFlight(), 0);
    f.strip.clear();
    EXPECT_EQ(f.strip.count(), 0);
    EXPECT_EQ(f.strip.cachedCount(), 0);
    // New items in the same places must not receive the old pictures.
    f.addItems(40);
    QTRY_COMPARE_WITH_TIMEOUT(f.strip.loadsInFlight(), 0, 30000);
    EXPECT_EQ(f.strip.cachedCount(), 0);
    const QImage image = shot(f.strip);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(image.pixelColor(thumbRect(f.strip, i).center()), kThumb) << i;
}

TEST(ThumbStrip, DestroyedOrScrolledAwayWhileLoading) {
    TempFolder folder;
    const QString source = slowPicture(folder);
    {
        StripFixture f(440, 300);
        f.addItems(40, source);
        shot(f.strip);
        ASSERT_GT(f.strip.loadsInFlight(), 0);
    }                 // the strip dies with loads queued and running
    QTest::qWait(50); // any result still posted must not reach the dead strip

    // Scrolling away cancels the loads of the items that left; only what is in view loads.
    StripFixture f(440, 300);
    f.addItems(400, source);
    shot(f.strip);
    f.strip.verticalScrollBar()->setValue(f.strip.verticalScrollBar()->maximum());
    shot(f.strip);
    QTRY_COMPARE_WITH_TIMEOUT(f.strip.loadsInFlight(), 0, 30000);
    const QImage image = shot(f.strip);
    EXPECT_TRUE(near(image.pixelColor(thumbRect(f.strip, 399).center()), kRed, 80));
    // Only the items in view hold pictures: what the first screen's loads produced was dropped.
    int inView = 0;
    for (int i = 0; i < f.strip.count(); ++i)
        inView += f.strip.viewport()->rect().intersects(f.strip.itemRect(i)) ? 1 : 0;
    EXPECT_EQ(f.strip.cachedCount(), inView);
}

// Jobs that hold every worker of the pool until the gate opens, as a large picture decoding
// on every core does; the gate opens when it goes, whatever the test found.
class PoolGate {
public:
    PoolGate() {
        auto& work = platform::BackgroundWork::instance();
        for (int i = 0; i < work.pool()->maxThreadCount(); ++i)
            work.start(jobs, [this] {
                std::unique_lock hold(lock);
                opened.wait(hold, [this] { return open; });
            });
    }
    ~PoolGate() {
        {
            std::lock_guard hold(lock);
            open = true;
        }
        opened.notify_all();
        jobs->waitUntilIdle();
    }

private:
    std::shared_ptr<platform::JobCount> jobs = std::make_shared<platform::JobCount>();
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

// A small file (a cached thumbnail) shows while every worker of the pool is taken.
TEST(ThumbStrip, ASmallFileLoadsWhileThePoolIsBusy) {
    Pictures pictures;
    QThreadPool* pool = platform::BackgroundWork::instance().pool();
    StripFixture f(440, 300);
    PoolGate gate; // after the strip, so it opens before the strip waits for its loads
    QTRY_COMPARE_WITH_TIMEOUT(pool->activeThreadCount(), pool->maxThreadCount(), 10000);
    f.strip.setItemSource(f.strip.addItem(), pictures.tall);
    shot(f.strip);
    QTRY_COMPARE_WITH_TIMEOUT(f.strip.cachedCount(), 1, 10000);
    EXPECT_EQ(pool->activeThreadCount(), pool->maxThreadCount()) << "the pool was still taken";
}

} // namespace
} // namespace vistorn::widgets
