#pragma once
// What thumbs-bench's fill and browsing runs share: the sizes and pictures of its generated
// photos, the window the strip fills in, one timed visit of a folder, and the external
// programs it is measured against.

#include "imaging/Image.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace vistorn {
class KvImageGroup;
namespace widgets {
class ImageView;
class ThumbStrip;
} // namespace widgets
} // namespace vistorn

namespace vistorn::thumbs_bench {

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
imaging::Image photo(Size size, std::uint32_t seed);

// Plain writes: the fixtures need no atomic replace, and syncing each would slow the setup.
void writeJpeg(const imaging::Image& image, const QString& path, int quality);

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

QString numbered(const QString& folder, const char* stem, int i, int digits);

double megapixels(Size size);

// Peak and current resident memory in MB, from /proc/self/status.
std::pair<double, double> residentMegabytes();

// The main window's two panes, as far as thumbnails go.
struct Window {
    QWidget frame;
    widgets::ThumbStrip* strip;
    widgets::ImageView* view;

    Window();
};

// Runs the event loop until every thumbnail of the open folder is back.
void waitForFill(KvImageGroup* group);

struct Fill {
    double seconds = 0;
    int items = 0; // strip items after the scan
    int made = 0;  // thumbnails made (not taken from the cache)
    int failed = 0;
};

// One visit of `folder` by a new group over `cacheFolder`, as after a start of the program.
Fill visit(Window& window, const QString& cacheFolder, const QString& folder);

const char* verdict(bool met);

// Runs `program` over the files split into `processes` parts, one process per part, all at
// once; returns the seconds until the last one ends.
double runSplit(const QStringList& files, int processes, const QString& program,
                const QStringList& leading);

// vipsthumbnail over the files, one single-threaded process per core.
double vipsthumbnail(const QStringList& files, const QString& outFolder, int processes);

// The floor for a JPEG thumbnail: every file decoded at 1/8 by djpeg, which still reads
// every Huffman code, one stream of djpeg runs per core. Other formats are left out of it.
double djpegEighth(const QStringList& files, int processes);

QStringList imagesIn(const QString& folder);

// --browse-memory: browsing a folder of `count` tiny JPEGs (ThumbsBrowseBench.cpp).
int browseMemoryBenchmark(int count);

// The folder of `files` opened again over a valid cache while its first image loads in the
// viewer; when the bench `generated` the files, a 24-megapixel photo goes first, in a folder
// of its own under `root` (ThumbsReopenBench.cpp). Prints its rows.
void warmReopenBenchmark(Window& window, const QString& root, const QStringList& files,
                         bool generated);
// --reopen: that row alone, over `count` generated photos.
int warmReopenOnly(int count);

// --sort: a folder of `count` camera-like JPEGs opened in the date-taken order on a cold page
// cache (ThumbsSortBench.cpp).
int sortBenchmark(int count);

} // namespace vistorn::thumbs_bench
