// thumbs-bench --browse-memory: the peak memory of browsing a large folder of tiny JPEGs
// page by page, and how soon a jump to the middle of its strip shows thumbnails.

#include "ThumbsBenchSupport.h"
#include "imaging/Imaging.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace vistorn::thumbs_bench {

namespace {

struct MiddleJump {
    double first = 0; // seconds from the scroll to the first thumbnail in view
    double all = 0;   // ... to the last of them
    int inView = 0;
};

// Opens the folder on an empty cache and drags the strip to its middle at once, as a user
// looking for a photo half-way through does.
MiddleJump jumpToTheMiddle(Window& window, const QString& folder, const QString& cacheFolder) {
    QDir(cacheFolder).removeRecursively();
    auto* group = new KvImageGroup(cacheFolder);
    group->Attach(window.view, window.strip);
    group->SetThumbSettings(kThumbSize, kThumbSize, kMaxCacheSize, kQualityHigh);
    group->OpenFolder(folder);
    QCoreApplication::sendPostedEvents(); // the scroll bar is laid out, as before any drag
    QScrollBar* bar = window.strip->verticalScrollBar();
    QElapsedTimer clock;
    clock.start();
    bar->setValue(bar->maximum() / 2);
    const auto [first, last] = window.strip->visibleRange();
    MiddleJump jump;
    jump.inView = last - first + 1;
    int seen = 0;
    QObject::connect(group->Cache(), &KvImageCache::thumbnailMade, group, [&](int index) {
        if (index < first || index > last)
            return;
        const double at = double(clock.nsecsElapsed()) / 1e9;
        if (seen++ == 0)
            jump.first = at;
        jump.all = at;
    });
    QTimer tick;
    tick.start(20);
    while (seen < jump.inView && group->Filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    group->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return jump;
}

} // namespace

int browseMemoryBenchmark(int count) {
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistorn-browse-bench-XXXXXX"));
    const QString root = scratch.path() + QLatin1Char('/');
    const QString folder = root + QStringLiteral("tiny/");
    QDir().mkpath(folder);
    std::printf("Making %d JPEGs of %dx%d in %s ...\n", count, kTinySize.width, kTinySize.height,
                qPrintable(folder));
    std::fflush(stdout);
    const imaging::Image base = photo(kTinySize, 7);
    onAllCores(count, [&](int i) {
        // A different corner pixel per file keeps the files distinct at no cost.
        imaging::Image image = base;
        image.pixel(0, 0)[0] = std::uint8_t(i);
        writeJpeg(image, numbered(folder, "tiny", i, 6), 85);
    });

    Window window;
    QCoreApplication::processEvents();
    const double before = residentMegabytes().first;
    auto* group = new KvImageGroup(root + QStringLiteral("cache/"));
    group->Attach(window.view, window.strip);
    group->SetThumbSettings(kThumbSize, kThumbSize, kMaxCacheSize, kQualityHigh);
    QElapsedTimer clock;
    clock.start();
    group->OpenFolder(folder);
    const double listed = double(clock.nsecsElapsed()) / 1e9;
    // Top to bottom a page at a time, drawing each page as a user's scrolling does.
    QScrollBar* bar = window.strip->verticalScrollBar();
    int pages = 0;
    for (int at = 0;; at += bar->pageStep()) {
        bar->setValue(std::min(at, bar->maximum()));
        window.strip->viewport()->repaint();
        QCoreApplication::processEvents();
        ++pages;
        if (at >= bar->maximum())
            break;
    }
    const double scrolled = double(clock.nsecsElapsed()) / 1e9;
    waitForFill(group);
    QCoreApplication::processEvents();
    const double filled = double(clock.nsecsElapsed()) / 1e9;
    const auto [peak, resident] = residentMegabytes();
    const int items = window.strip->count();
    group->Release();
    // A released group goes from the event loop; free it before what it shows in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::printf("\nBrowsing %d tiny JPEGs (%dx%d), thumbnails %dx%d quality High, empty cache\n",
                count, kTinySize.width, kTinySize.height, kThumbSize, kThumbSize);
    std::printf("strip items %d; listed in %.1f s, scrolled %d pages by %.1f s, filled by %.1f s\n",
                items, listed, pages, scrolled, filled);
    std::printf("peak resident memory (VmHWM) %8.0f MB   (%.0f MB before opening the folder, "
                "VmRSS now %.0f MB; target < 300 MB)\n",
                peak, before, resident);
    const MiddleJump jump = jumpToTheMiddle(window, folder, root + QStringLiteral("cache/"));
    std::printf("every name in the strip               %6.3f s   (target <= 0.5 s) %s\n", listed,
                verdict(listed <= 0.5));
    std::printf("middle of the strip, first in view    %6.3f s   (target <= 0.3 s) %s; all %d in "
                "view by %.3f s\n",
                jump.first, verdict(jump.first <= 0.3), jump.inView, jump.all);
    return 0;
}

} // namespace vistorn::thumbs_bench
