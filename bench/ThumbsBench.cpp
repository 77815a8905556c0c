// Measures the image group filling the thumbnail strip and its on-disk cache: an empty
// cache, then a valid one, against vipsthumbnail on the same files and cores in the same
// run; and, with --browse-memory, the peak memory of browsing a large folder. Prints
// figures; it asserts nothing.
//
//   thumbs-bench [FOLDER] [--count N]
//   thumbs-bench --browse-memory [N]

#include "imaging/Imaging.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace vistorn;

namespace {

constexpr int kThumbSize = 128;
constexpr int kQualityHigh = 0;
constexpr int kMaxCacheSize = 1000000000;

struct Size {
    int width;
    int height;
};

// Camera and screen sizes from 2 to 6 megapixels, both orientations.
constexpr std::array<Size, 7> kPhotoSizes = {{{1920, 1080},
                                              {2400, 1600},
                                              {2048, 1536},
                                              {3000, 2000},
                                              {1536, 2048},
                                              {2560, 1440},
                                              {2000, 3000}}};

// Tiny files that still fill a whole 128 x 96 thumbnail cell.
constexpr Size kTinySize = {160, 120};

// A photograph-like picture: ramps, ripples and grain, so decoders and encoders do real work.
imaging::Image photo(Size size, std::uint32_t seed) {
    imaging::Image image(size.width, size.height, 3);
    std::array<int, 256> ripple{};
    for (int i = 0; i < 256; ++i)
        ripple[std::size_t(i)] =
            int(40 * std::sin(i * 2 * std::numbers::pi / 256 * double(1 + seed % 5)));
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < size.width; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 27) - 16;
            const int wave = ripple[std::size_t((x + y / 2 + int(seed) * 37) & 255)];
            p[0] = std::uint8_t(std::clamp(x * 255 / size.width + grain + wave, 0, 255));
            p[1] = std::uint8_t(std::clamp(y * 255 / size.height + grain - wave, 0, 255));
            p[2] = std::uint8_t(std::clamp(((x / 97 + y / 61) % 3) * 80 + 40 + grain, 0, 255));
        }
    }
    return image;
}

// Plain writes: the fixtures need no atomic replace, and syncing each would slow the setup.
void writeJpeg(const imaging::Image& image, const QString& path, int quality) {
    const std::vector<std::uint8_t> bytes = imaging::encodeImage(image, "jpg", {quality, 0, 90});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Runs make(i) for i in [0, count) on as many threads as the machine has cores.
template <typename Make> void onAllCores(int count, Make make) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    const int cores = std::max(1, QThread::idealThreadCount());
    for (int t = 0; t < cores; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                make(i);
        });
    for (std::thread& thread : threads)
        thread.join();
}

QString numbered(const QString& folder, const char* stem, int i, int digits) {
    return folder + QString::fromLatin1(stem) +
           QStringLiteral("%1.jpg").arg(i, digits, 10, QChar('0'));
}

double megapixels(Size size) {
    return double(size.width) * size.height / 1e6;
}

// Peak and current resident memory in MB, from /proc/self/status.
std::pair<double, double> residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    double peak = 0;
    double now = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 2 && words[0] == "VmHWM:")
                peak = words[1].toDouble() / 1024;
            else if (words.size() >= 2 && words[0] == "VmRSS:")
                now = words[1].toDouble() / 1024;
        }
    return {peak, now};
}

// The main window's two panes, as far as thumbnails go.
struct Window {
    QWidget frame;
    widgets::ThumbStrip* strip = new widgets::ThumbStrip;
    widgets::ImageView* view = new widgets::ImageView;

    Window() {
        auto* layout = new QHBoxLayout(&frame);
        strip->setFixedWidth(300);
        layout->addWidget(strip);
        layout->addWidget(view, 1);
        frame.resize(1000, 740);
        frame.show();
    }
};

// Runs the event loop until every thumbnail of the open folder is back.
void waitForFill(KvImageGroup* group) {
    QTimer tick; // a safety net: wakes the loop even if a worker's post were missed
    tick.start(20);
    while (group->Filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Fill {
    double seconds = 0;
    int items = 0; // strip items after the scan
    int made = 0;  // thumbnails made (not taken from the cache)
    int failed = 0;
};

// One visit of `folder` by a new group over `cacheFolder`, as after a start of the program.
Fill visit(Window& window, const QString& cacheFolder, const QString& folder) {
    auto* group = new KvImageGroup(cacheFolder);
    group->Attach(window.view, window.strip);
    group->SetThumbSettings(kThumbSize, kThumbSize, kMaxCacheSize, kQualityHigh);
    Fill fill;
    QObject counting;
    QObject::connect(group->Cache(), &KvImageCache::thumbnailMade, &counting,
                     [&fill](int) { ++fill.made; });
    QObject::connect(group->Cache(), &KvImageCache::progress, &counting,
                     [&fill](int done, int) { fill.failed = done - fill.made; });
    QElapsedTimer clock;
    clock.start();
    group->OpenFolder(folder);
    waitForFill(group);
    fill.seconds = double(clock.nsecsElapsed()) / 1e9;
    fill.items = window.strip->count();
    group->Release();
    // A released group goes from the event loop; free it before what it shows in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return fill;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// Runs `program` over the files split into `processes` parts, one process per part, all at
// once; returns the seconds until the last one ends.
double runSplit(const QStringList& files, int processes, const QString& program,
                const QStringList& leading) {
    std::vector<QStringList> parts(static_cast<std::size_t>(processes));
    for (int i = 0; i < files.size(); ++i)
        parts[std::size_t(i % processes)] << files.at(i);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer clock;
    clock.start();
    for (const QStringList& part : parts) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, leading + part);
        running.push_back(std::move(process));
    }
    for (auto& process : running) {
        if (!process->waitForFinished(-1) || process->exitStatus() != QProcess::NormalExit ||
            process->exitCode() != 0) {
            std::fprintf(stderr, "%s failed (%s)\n", qPrintable(program),
                         qPrintable(process->errorString()));
            std::exit(1);
        }
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// vipsthumbnail over the files, one single-threaded process per core.
double vipsthumbnail(const QStringList& files, const QString& outFolder, int processes) {
    QDir().mkpath(outFolder);
    return runSplit(files, processes, QStringLiteral("vipsthumbnail"),
                    {QStringLiteral("-s"), QStringLiteral("128x128"), QStringLiteral("-o"),
                     outFolder + QStringLiteral("/%s.jpg[Q=88]")});
}

// The floor for a JPEG thumbnail: every file decoded at 1/8 by djpeg, which still reads
// every Huffman code, one stream of djpeg runs per core. Other formats are left out of it.
double djpegEighth(const QStringList& files, int processes) {
    QStringList jpegs;
    for (const QString& file : files)
        if (file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) ||
            file.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive))
            jpegs << file;
    if (jpegs.isEmpty())
        return 0;
    return runSplit(jpegs, processes, QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("for f; do djpeg -scale 1/8 -outfile /dev/null \"$f\" || "
                                    "exit 1; done"),
                     QStringLiteral("sh")});
}

QStringList imagesIn(const QString& folder) {
    QStringList files;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        if (KvImageGroup::IsImageName(name))
            files << folder + name;
    return files;
}

int fillBenchmark(QString folder, int count) {
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistorn-thumbs-bench-XXXXXX"));
    const QString root = scratch.path() + QLatin1Char('/');
    const int cores = std::max(1, QThread::idealThreadCount());
    QString described;
    if (folder.isEmpty()) {
        folder = root + QStringLiteral("photos/");
        QDir().mkpath(folder);
        std::printf("Making %d JPEGs in %s ...\n", count, qPrintable(folder));
        std::fflush(stdout);
        onAllCores(count, [&](int i) {
            const Size size = kPhotoSizes[std::size_t(i) % kPhotoSizes.size()];
            writeJpeg(photo(size, std::uint32_t(i + 1)), numbered(folder, "photo", i, 5), 90);
        });
        double total = 0;
        for (int i = 0; i < count; ++i)
            total += megapixels(kPhotoSizes[std::size_t(i) % kPhotoSizes.size()]);
        described = QStringLiteral("%1 generated JPEGs of 2.1-6.0 MP (mean %2 MP, quality 90)")
                        .arg(count)
                        .arg(total / count, 0, 'f', 1);
    } else {
        folder = QDir(folder).absolutePath() + QLatin1Char('/');
    }
    const QStringList files = imagesIn(folder);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no images in %s\n", qPrintable(folder));
        return 1;
    }
    if (described.isEmpty())
        described = QStringLiteral("%1 images of %2").arg(files.size()).arg(folder);
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();

    Window window;
    // Two rounds each, alternating, so a busy moment on the machine does not decide a ratio.
    Fill cold;
    cold.seconds = 1e300;
    double peer = 1e300;
    double floor = 1e300;
    QString lastCache;
    for (int round = 0; round < 2; ++round) {
        peer =
            std::min(peer, vipsthumbnail(files, root + QStringLiteral("vips%1").arg(round), cores));
        floor = std::min(floor, djpegEighth(files, cores));
        lastCache = root + QStringLiteral("cache%1/").arg(round);
        const Fill fill = visit(window, lastCache, folder);
        if (fill.seconds < cold.seconds)
            cold = fill;
    }
    const Fill warm = visit(window, lastCache, folder);
    const auto [peak, resident] = residentMegabytes();

    const double n = files.size();
    std::printf("\nThumbnails %dx%d, quality High; %s, %.0f MB; %d cores; best of 2 for cold "
                "and vipsthumbnail\n",
                kThumbSize, kThumbSize, qPrintable(described), double(bytes) / 1e6, cores);
    std::printf("%-40s %9s %10s\n", "", "seconds", "images/s");
    std::printf("%-40s %9.2f %10.1f   made %d, failed %d, strip items %d\n",
                "cold fill (empty cache)", cold.seconds, n / cold.seconds, cold.made, cold.failed,
                cold.items);
    std::printf("%-40s %9.3f %10.1f   made %d, strip items %d\n", "warm fill (valid cache)",
                warm.seconds, n / warm.seconds, warm.made, warm.items);
    const std::string peerName =
        "vipsthumbnail (" + std::to_string(cores) + " processes x 1 thread)";
    std::printf("%-40s %9.2f %10.1f\n", peerName.c_str(), peer, n / peer);
    const std::string floorName = "djpeg -scale 1/8 (" + std::to_string(cores) + " processes)";
    if (floor > 0)
        std::printf("%-40s %9.2f %10.1f\n", floorName.c_str(), floor, n / floor);
    std::printf(
        "\nwarm fill time / cold fill time       %6.2f %%   (target <= 2 %% at 1000 images)\n",
        100 * warm.seconds / cold.seconds);
    std::printf("cold throughput / vipsthumbnail's     %6.2f x   (target >= 1.0)\n",
                peer / cold.seconds);
    std::printf("peak resident memory                  %6.0f MB  (now %.0f MB)\n", peak, resident);
    const double againstVips = peer / cold.seconds;
    std::printf("cold thumbnails / vipsthumbnail       %6.2f x   (target >= 1.6) %s\n", againstVips,
                verdict(againstVips >= 1.6));
    if (floor > 0) {
        const double againstFloor = floor / cold.seconds;
        std::printf("cold thumbnails / DCT floor           %6.2f x   (target >= 0.85) %s\n",
                    againstFloor, verdict(againstFloor >= 0.85));
    }
    return 0;
}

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

void usage() {
    std::fprintf(stderr, "usage: thumbs-bench [FOLDER] [--count N]\n"
                         "       thumbs-bench --browse-memory [N]\n");
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString folder;
    int count = 200;
    int browse = 0;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        bool isNumber = false;
        const int next = i + 1 < arguments.size() ? arguments.at(i + 1).toInt(&isNumber) : 0;
        if (argument == QStringLiteral("--count") && isNumber && next > 0) {
            count = next;
            ++i;
        } else if (argument == QStringLiteral("--browse-memory")) {
            browse = 10000;
            if (isNumber && next > 0) {
                browse = next;
                ++i;
            }
        } else if (!argument.startsWith(QStringLiteral("--")) && folder.isEmpty()) {
            folder = argument;
        } else {
            usage();
            return 2;
        }
    }
    if (browse > 0)
        return browseMemoryBenchmark(browse);
    return fillBenchmark(folder, count);
}
