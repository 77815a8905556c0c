// Measures the image group filling the thumbnail strip and its on-disk cache: an empty
// cache, then a valid one, against vipsthumbnail on the same files and cores in the same
// run, and an empty cache again over the same photos carrying camera thumbnails and over
// the plain ones with thumbnails a file manager already made; and, with
// --browse-memory, the peak memory of browsing a large folder. Last, the folder opened again
// over its valid cache while a 24-megapixel first image loads in the viewer, alone with
// --reopen. With --sort, a folder of camera-like JPEGs sorted by date taken from a cold page
// cache (ThumbsSortBench.cpp). Prints figures; it asserts nothing.
//
//   thumbs-bench [FOLDER] [--count N]
//   thumbs-bench --browse-memory [N]
//   thumbs-bench --reopen [N]
//   thumbs-bench --sort [N]

#include "FixtureImages.h"
#include "ThumbsBenchSupport.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/SharedThumbnails.h"
#include "imaging/ShrinkOnLoad.h"
#include "thumbs/KvImageGroup.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vistorn;
using namespace vistorn::thumbs_bench;

namespace {

// The EXIF block a camera writes: a JPEG thumbnail of the photo's proportions, 160 pixels
// on its long side, dated now so the thumbnail counts as the camera's own.
std::vector<std::uint8_t> cameraExif(const imaging::Image& image) {
    const int longSide = std::max(image.width(), image.height());
    const int width = std::max(1, int(std::lround(160.0 * image.width() / longSide)));
    const int height = std::max(1, int(std::lround(160.0 * image.height() / longSide)));
    const imaging::Image thumbnail =
        imaging::resample(image, width, height, imaging::Filter::Lanczos3);
    const QByteArray now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
    return imaging::testing::exifWithThumbnail(1, imaging::encodeJpeg(thumbnail, {85, 0}),
                                               now.constData());
}

// Thumbnails of `files` as a file manager keeps them by the freedesktop.org standard, in
// `cache`/thumbnails/normal: 128 pixels at most, named by the MD5 of the file's URI, with its
// URI and modification time.
void writeSharedThumbnails(const QStringList& files, const QString& cache) {
    const QString folder = cache + QStringLiteral("thumbnails/normal/");
    QDir().mkpath(folder);
    onAllCores(int(files.size()), [&](int i) {
        const std::string path = files.at(i).toStdString();
        imaging::LoadOptions options;
        options.maxWidth = options.maxHeight = 128;
        imaging::Image thumbnail = imaging::loadImageShrunk(path, options);
        const std::string uri = imaging::thumbnailUri(path);
        const auto text = [](const std::string& keyword, const std::string& value) {
            imaging::PngTextChunk chunk{"tEXt", {keyword.begin(), keyword.end()}};
            chunk.data.push_back(0);
            chunk.data.insert(chunk.data.end(), value.begin(), value.end());
            return chunk;
        };
        const auto seconds = QFileInfo(files.at(i)).lastModified().toSecsSinceEpoch();
        thumbnail.metadata() = {};
        thumbnail.metadata().pngText = {text("Thumb::URI", uri),
                                        text("Thumb::MTime", std::to_string(seconds))};
        const QByteArray md5 =
            QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5)
                .toHex();
        imaging::saveImage(thumbnail, (folder + QString::fromLatin1(md5) + ".png").toStdString());
    });
}

int fillBenchmark(QString folder, int count) {
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistorn-thumbs-bench-XXXXXX"));
    const QString root = scratch.path() + QLatin1Char('/');
    const int cores = std::max(1, QThread::idealThreadCount());
    QString described;
    QString cameraFolder; // the same photos with camera thumbnails, when the bench makes them
    if (folder.isEmpty()) {
        folder = root + QStringLiteral("photos/");
        QDir().mkpath(folder);
        std::printf("Making %d JPEGs in %s ...\n", count, qPrintable(folder));
        std::fflush(stdout);
        cameraFolder = root + QStringLiteral("camera/");
        QDir().mkpath(cameraFolder);
        onAllCores(count, [&](int i) {
            const Size size = kPhotoSizes[std::size_t(i) % kPhotoSizes.size()];
            imaging::Image image = photo(size, std::uint32_t(i + 1));
            writeJpeg(image, numbered(folder, "photo", i, 5), 90);
            image.metadata().exif = cameraExif(image);
            writeJpeg(image, numbered(cameraFolder, "photo", i, 5), 90);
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
    // After the rows above, so they measure what they measured before this one was added.
    const QStringList cameraFiles = cameraFolder.isEmpty() ? QStringList() : imagesIn(cameraFolder);
    Fill camera;
    camera.seconds = 1e300;
    double cameraPeer = 1e300;
    for (int round = 0; !cameraFiles.isEmpty() && round < 2; ++round) {
        cameraPeer = std::min(
            cameraPeer,
            vipsthumbnail(cameraFiles, root + QStringLiteral("camera-vips%1").arg(round), cores));
        const Fill fill =
            visit(window, root + QStringLiteral("camera-cache%1/").arg(round), cameraFolder);
        if (fill.seconds < camera.seconds)
            camera = fill;
    }

    // The plain photos again, with thumbnails a file manager already made.
    Fill shared;
    shared.seconds = 1e300;
    if (!cameraFolder.isEmpty()) {
        const QString xdg = root + QStringLiteral("xdg/");
        writeSharedThumbnails(files, xdg);
        qputenv("XDG_CACHE_HOME", xdg.toLocal8Bit());
        for (int round = 0; round < 2; ++round) {
            const Fill fill =
                visit(window, root + QStringLiteral("shared-cache%1/").arg(round), folder);
            if (fill.seconds < shared.seconds)
                shared = fill;
        }
        qunsetenv("XDG_CACHE_HOME");
    }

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
    if (!cameraFiles.isEmpty()) {
        const double cameraN = cameraFiles.size();
        std::printf("\n%-40s %9.3f %10.1f   made %d, failed %d, strip items %d\n",
                    "cold fill, camera thumbnails", camera.seconds, cameraN / camera.seconds,
                    camera.made, camera.failed, camera.items);
        const double cameraAgainstVips = cameraPeer / camera.seconds;
        std::printf("camera thumbnails / vipsthumbnail     %6.2f x   (target >= 4.0) %s\n",
                    cameraAgainstVips, verdict(cameraAgainstVips >= 4.0));
        std::printf("%-40s %9.3f %10.1f   made %d, failed %d, strip items %d\n",
                    "cold fill, shared thumbnails", shared.seconds, n / shared.seconds, shared.made,
                    shared.failed, shared.items);
        const double sharedAgainstVips = peer / shared.seconds;
        std::printf("shared thumbnails / vipsthumbnail     %6.2f x   (target >= 8.0) %s\n",
                    sharedAgainstVips, verdict(sharedAgainstVips >= 8.0));
    }
    std::fflush(stdout);
    warmReopenBenchmark(window, root, files, !cameraFolder.isEmpty());
    return 0;
}

void usage() {
    std::fprintf(stderr, "usage: thumbs-bench [FOLDER] [--count N]\n"
                         "       thumbs-bench --browse-memory [N]\n"
                         "       thumbs-bench --reopen [N]\n"
                         "       thumbs-bench --sort [N]\n");
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString folder;
    int count = 200;
    int browse = 0;
    int reopen = 0;
    int sort = 0;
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
        } else if (argument == QStringLiteral("--reopen")) {
            reopen = 200;
            if (isNumber && next > 0) {
                reopen = next;
                ++i;
            }
        } else if (argument == QStringLiteral("--sort")) {
            sort = 10000;
            if (isNumber && next > 0) {
                sort = next;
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
    if (reopen > 0)
        return warmReopenOnly(reopen);
    if (sort > 0)
        return sortBenchmark(sort);
    return fillBenchmark(folder, count);
}
