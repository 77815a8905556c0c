// thumbs-bench's warm re-open row: a folder whose thumbnail cache is valid opened again as
// the program does at start, the group listing it and the viewer loading its first image, a
// 24-megapixel photo, at the same time. Timed to the paint that shows the last thumbnail in
// the strip's view, beside the moment the start image's fitted picture was painted; the
// same re-open without the start image is the peer that shows what the decode costs it.

#include "BenchSupport.h"
#include "ThumbsBenchSupport.h"
#include "image/KvImageEn.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace vistorn::thumbs_bench {

namespace {

constexpr int kRuns = 3;
constexpr double kTargetSeconds = 0.40;
constexpr Size kStartSize = {6000, 4000};

// Lets the widget paint first and then calls `painted`, so a time taken there is the moment
// the picture is on screen rather than the moment it was asked for.
class AfterPaint : public QObject {
public:
    AfterPaint(QWidget* widget, std::function<void()> painted) : painted_(std::move(painted)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || inside_)
            return false;
        inside_ = true;
        QCoreApplication::sendEvent(watched, event);
        inside_ = false;
        painted_();
        return true;
    }

private:
    std::function<void()> painted_;
    bool inside_ = false;
};

// Seconds from the open; -1 for a moment not reached.
struct Reopen {
    double listed = -1;      // OpenFolder back: folder scanned, strip listed, cache lists read
    double asked = -1;       // SelectImage back: the start image's decode is under way
    double stripPaint = -1;  // the strip's first paint with the folder's items
    double sourcesSet = -1;  // every item in view has its cached file to load
    double firstLoad = -1;   // the first load of a thumbnail asked of the workers
    double firstIn = -1;     // the first thumbnail in view decoded
    double lastIn = -1;      // every thumbnail in view decoded
    double lastPainted = -1; // the paint that shows every thumbnail in view
    double viewFirst = -1;   // the start image's first paint (its preview or the picture)
    double fitted = -1;      // its fitted picture at final quality painted
    double full = -1;        // its full resolution in the view, painted
    double longestStall = 0; // the UI thread's longest time away from its loop until lastPainted
    int first = 0;           // the items in view
    int last = -1;
    int made = 0;   // thumbnails the cache had to make: none when it was warm
    int failed = 0; // items that could not be shown at all, which count as drawn
    QSize startSize;
    QString startName;
};

double seconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

void reach(double& moment, const QElapsedTimer& clock) {
    if (moment < 0)
        moment = seconds(clock);
}

// The bench's photos with a camera photo of 24 megapixels first, where the viewer starts:
// hard links, so the others are the very files the rows above measured.
QString startFolder(const QString& root, const QStringList& files) {
    const QString folder = root + QStringLiteral("reopen/");
    QDir().mkpath(folder);
    std::printf("\nMaking a %d x %d start photo in %s ...\n", kStartSize.width, kStartSize.height,
                qPrintable(folder));
    std::fflush(stdout);
    writeJpeg(photo(kStartSize, 4242), numbered(folder, "photo", 0, 5), 90);
    for (int i = 1; i < files.size(); ++i) {
        const QString to = folder + QFileInfo(files.at(i)).fileName();
        const QByteArray fromName = QFile::encodeName(files.at(i));
        const QByteArray toName = QFile::encodeName(to);
        if (::link(fromName.constData(), toName.constData()) != 0 &&
            !QFile::copy(files.at(i), to)) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(to));
            std::exit(1);
        }
    }
    return folder;
}

// One re-open of `folder` over its valid cache by a new group, with (`withStart`) or
// without the viewer loading its first image, as the program's start does.
Reopen reopenOnce(Window& window, const QString& folder, const QString& cacheFolder,
                  bool withStart) {
    widgets::ThumbStrip* strip = window.strip;
    widgets::ImageView* view = window.view;
    // The window at rest and empty, as the program's is when its start opens the folder.
    strip->clear();
    view->clear();
    bench::pumpUntil([] { return false; }, 300);
    auto* group = new KvImageGroup(cacheFolder);
    group->Attach(view, strip);
    group->SetThumbSettings(kThumbSize, kThumbSize, kMaxCacheSize, kQualityHigh);
    QCoreApplication::processEvents();

    Reopen run;
    QElapsedTimer clock;
    QObject counting;
    QObject::connect(group->Cache(), &KvImageCache::thumbnailMade, &counting,
                     [&run](int) { ++run.made; });
    QObject::connect(strip, &widgets::ThumbStrip::itemFailed, &counting,
                     [&run](int, const QString&) { ++run.failed; });
    const auto check = [&] {
        if (!clock.isValid() || strip->count() == 0)
            return;
        const auto [first, last] = strip->visibleRange();
        if (last < first)
            return;
        run.first = first;
        run.last = last;
        bool sources = true;
        for (int i = first; i <= last && sources; ++i)
            sources = !strip->itemSource(i).isEmpty();
        if (sources)
            reach(run.sourcesSet, clock);
        if (strip->loadsInFlight() > 0 || strip->cachedCount() > 0)
            reach(run.firstLoad, clock);
        if (strip->cachedCount() > 0)
            reach(run.firstIn, clock);
        if (strip->cachedCount() + run.failed >= last - first + 1)
            reach(run.lastIn, clock);
    };
    AfterPaint stripPaints(strip->viewport(), [&] {
        check();
        if (!clock.isValid() || strip->count() == 0)
            return;
        reach(run.stripPaint, clock);
        if (run.lastIn >= 0)
            reach(run.lastPainted, clock);
    });
    AfterPaint viewPaints(view->viewport(), [&] {
        if (!clock.isValid() || !view->imageSize().isValid())
            return;
        reach(run.viewFirst, clock);
        if (view->hasScaledCopy() || view->zoom() >= 100.0)
            reach(run.fitted, clock);
        if (!view->image().isNull())
            reach(run.full, clock);
    });
    // A tick every 2 ms: a late one is the UI thread held away from its loop.
    QElapsedTimer lastTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, &counting, [&] {
        if (run.lastPainted < 0 && lastTick.isValid())
            run.longestStall = std::max(run.longestStall, double(lastTick.nsecsElapsed()) / 1e9);
        lastTick.start();
    });

    clock.start();
    lastTick.start();
    ticks.start(2);
    group->OpenFolder(folder);
    run.listed = seconds(clock);
    if (withStart) {
        strip->setSelectedIndex(0);
        group->SelectImage(strip, 0);
    }
    run.asked = seconds(clock);
    const bool done = bench::pumpUntil([&] {
        check();
        const bool shown = run.full >= 0 || !group->ViewerImage()->LoadError().isEmpty();
        return run.lastPainted >= 0 && !group->Filling() && (!withStart || shown);
    });
    ticks.stop();
    if (withStart)
        run.startSize = view->imageSize();
    run.startName = QFileInfo(group->Files.value(0)).fileName();
    group->Release();
    // A released group goes from the event loop; its viewer image waits for its decodes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!done) {
        std::fprintf(stderr, "the warm re-open did not finish within 60 s\n");
        std::exit(1);
    }
    return run;
}

std::vector<double> pick(const std::vector<Reopen>& runs, double Reopen::*moment) {
    std::vector<double> values;
    for (const Reopen& run : runs)
        values.push_back(run.*moment);
    return values;
}

void figures(const char* what, const std::vector<double>& values) {
    std::printf("  %-34s best %6.3f  median %6.3f   runs", what, bench::best(values),
                bench::median(values));
    for (double value : values)
        std::printf(" %6.3f", value);
    std::printf("\n");
}

} // namespace

void warmReopenBenchmark(Window& window, const QString& root, const QStringList& files,
                         bool generated) {
    const QString folder =
        generated ? startFolder(root, files) : QFileInfo(files.first()).path() + QLatin1Char('/');
    const QString cacheFolder = root + QStringLiteral("reopen-cache/");
    const Fill warming = visit(window, cacheFolder, folder);
    // Alternating, so a busy moment on the machine does not fall on one kind only.
    std::vector<Reopen> withStart;
    std::vector<Reopen> alone;
    for (int i = 0; i < kRuns; ++i) {
        withStart.push_back(reopenOnce(window, folder, cacheFolder, true));
        alone.push_back(reopenOnce(window, folder, cacheFolder, false));
    }
    int made = 0;
    int failed = 0;
    for (const std::vector<Reopen>* runs : {&withStart, &alone})
        for (const Reopen& run : *runs) {
            made += run.made;
            failed += run.failed;
        }

    const QSize start = withStart.front().startSize;
    std::printf("\nWarm re-open of %d images (cache filled in %.2f s beforehand) with the first, "
                "%s (%d x %d, %.1f MP), loading in the viewer; strip items %d-%d in view; "
                "thumbnails made on the re-opens %d, failed %d; seconds from OpenFolder\n",
                warming.items, warming.seconds, qPrintable(withStart.front().startName),
                start.width(), start.height(), start.width() * double(start.height()) / 1e6,
                withStart.front().first, withStart.front().last, made, failed);
    figures("folder listed (OpenFolder back)", pick(withStart, &Reopen::listed));
    figures("start image asked (SelectImage)", pick(withStart, &Reopen::asked));
    figures("strip's first paint", pick(withStart, &Reopen::stripPaint));
    figures("cached files given to items", pick(withStart, &Reopen::sourcesSet));
    figures("first thumbnail load asked", pick(withStart, &Reopen::firstLoad));
    figures("first thumbnail in view decoded", pick(withStart, &Reopen::firstIn));
    figures("last thumbnail in view decoded", pick(withStart, &Reopen::lastIn));
    figures("last thumbnail in view painted", pick(withStart, &Reopen::lastPainted));
    figures("longest UI stall until then", pick(withStart, &Reopen::longestStall));
    figures("start image first paint", pick(withStart, &Reopen::viewFirst));
    figures("start image fitted, painted", pick(withStart, &Reopen::fitted));
    figures("start image full resolution", pick(withStart, &Reopen::full));
    std::printf("  without the start image:\n");
    figures("strip's first paint", pick(alone, &Reopen::stripPaint));
    figures("first thumbnail in view decoded", pick(alone, &Reopen::firstIn));
    figures("last thumbnail in view painted", pick(alone, &Reopen::lastPainted));
    figures("longest UI stall until then", pick(alone, &Reopen::longestStall));

    const double last = bench::best(pick(withStart, &Reopen::lastPainted));
    std::printf("warm re-open, last visible thumbnail  %6.3f s  (median %.3f s; target <= %.2f) "
                "%s   start image fitted at %.3f s (median %.3f s)\n",
                last, bench::median(pick(withStart, &Reopen::lastPainted)), kTargetSeconds,
                verdict(last <= kTargetSeconds), bench::best(pick(withStart, &Reopen::fitted)),
                bench::median(pick(withStart, &Reopen::fitted)));
}

int warmReopenOnly(int count) {
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistorn-reopen-bench-XXXXXX"));
    const QString root = scratch.path() + QLatin1Char('/');
    const QString folder = root + QStringLiteral("photos/");
    QDir().mkpath(folder);
    std::printf("Making %d JPEGs in %s ...\n", count, qPrintable(folder));
    std::fflush(stdout);
    onAllCores(count, [&](int i) {
        const Size size = kPhotoSizes[std::size_t(i) % kPhotoSizes.size()];
        writeJpeg(photo(size, std::uint32_t(i + 1)), numbered(folder, "photo", i, 5), 90);
    });
    Window window;
    warmReopenBenchmark(window, root, imagesIn(folder), true);
    return 0;
}

} // namespace vistorn::thumbs_bench
