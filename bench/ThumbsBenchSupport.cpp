/*
 * Helpers the thumbnail benchmarks share: generated photo fixtures and their JPEG files, memory
 * read from /proc, a window holding the strip and viewer, a timed folder visit, and timing of
 * external programs. visit builds a fresh KvImageGroup, opens the folder and spins the event loop
 * until the group stops filling. It then releases and deletes the group so the same Window serves
 * the next visit. runSplit backs both vipsthumbnail and djpegEighth, and a failing child process
 * ends the whole program with status 1.
 */
#include "ThumbsBenchSupport.h"

#include "imaging/Imaging.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace vistorn::thumbs_bench {

// The pixels depend on the seed alone, so the same seed always gives the same picture.
imaging::Image photo(Size size, std::uint32_t seed) {
    imaging::Image image(size.width, size.height, 3);
    // A sine table of amplitude 40 with 1 to 5 periods over its 256 entries, picked by seed % 5.
    std::array<int, 256> ripple{};
    for (int i = 0; i < 256; ++i)
        ripple[std::size_t(i)] =
            int(40 * std::sin(i * 2 * std::numbers::pi / 256 * double(1 + seed % 5)));
    // A linear congruential generator; multiplying the seed first spreads neighbouring seeds
    // apart.
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < size.width; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            // The top 5 bits give 0..31, so the grain runs from -16 to 15.
            const int grain = int(state >> 27) - 16;
            const int wave = ripple[std::size_t((x + y / 2 + int(seed) * 37) & 255)];
            // Red ramps left to right and green top to bottom; at x = 960 of 1920, red is 127
            // before grain and wave, and the clamp keeps the sum within 0..255.
            p[0] = std::uint8_t(std::clamp(x * 255 / size.width + grain + wave, 0, 255));
            p[1] = std::uint8_t(std::clamp(y * 255 / size.height + grain - wave, 0, 255));
            // Blue steps through 40, 120 and 200 in blocks 97 wide and 61 high.
            p[2] = std::uint8_t(std::clamp(((x / 97 + y / 61) % 3) * 80 + 40 + grain, 0, 255));
        }
    }
    return image;
}

void writeJpeg(const imaging::Image& image, const QString& path, int quality) {
    const std::vector<std::uint8_t> bytes = imaging::encodeImage(image, "jpg", {quality, 0, 90});
    QFile file(path);
    // A failed open or a short write ends the run, so no benchmark runs over an incomplete
    // fixture.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// For example, numbered("/tmp/p/", "photo", 7, 5) gives "/tmp/p/photo00007.jpg".
QString numbered(const QString& folder, const char* stem, int i, int digits) {
    return folder + QString::fromLatin1(stem) +
           QStringLiteral("%1.jpg").arg(i, digits, 10, QChar('0'));
}

double megapixels(Size size) {
    return double(size.width) * size.height / 1e6;
}

// The status file gives these values in kB, hence the division by 1024; if it cannot be opened,
// both stay 0.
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

// The layout parents the strip and the view to the frame. The frame is shown so the strip gets a
// real size and scroll range.
Window::Window() : strip(new widgets::ThumbStrip), view(new widgets::ImageView) {
    auto* layout = new QHBoxLayout(&frame);
    strip->setFixedWidth(300);
    layout->addWidget(strip);
    layout->addWidget(view, 1);
    frame.resize(1000, 740);
    frame.show();
}

void waitForFill(KvImageGroup* group) {
    // The event loop blocks in WaitForMoreEvents, so the timer wakes it every 20 ms to check
    // Filling again.
    QTimer tick; // a safety net: wakes the loop even if a worker's post were missed
    tick.start(20);
    while (group->Filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Fill visit(Window& window, const QString& cacheFolder, const QString& folder) {
    auto* group = new KvImageGroup(cacheFolder);
    group->Attach(window.view, window.strip);
    group->SetThumbSettings(kThumbSize, kThumbSize, kMaxCacheSize, kQualityHigh);
    Fill fill;
    // Used as the context of both connections, so they are cut when it goes out of scope and the
    // lambdas never touch fill after the return.
    QObject counting;
    QObject::connect(group->Cache(), &KvImageCache::thumbnailMade, &counting,
                     [&fill](int) { ++fill.made; });
    QObject::connect(group->Cache(), &KvImageCache::progress, &counting,
                     [&fill](int done, int) { fill.failed = done - fill.made; });
    QElapsedTimer clock;
    // Started before OpenFolder, so the folder scan counts toward the fill time.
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

double runSplit(const QStringList& files, int processes, const QString& program,
                const QStringList& leading) {
    // Files are dealt round-robin: 10 files over 4 processes give parts of 3, 3, 2 and 2.
    std::vector<QStringList> parts(static_cast<std::size_t>(processes));
    for (int i = 0; i < files.size(); ++i)
        parts[std::size_t(i % processes)] << files.at(i);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each child runs single-threaded, so the parallelism comes only from the number of processes.
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer clock;
    clock.start();
    // All processes start before any is awaited, so they run at once and the clock stops at the
    // last to finish.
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

double vipsthumbnail(const QStringList& files, const QString& outFolder, int processes) {
    QDir().mkpath(outFolder);
    // vipsthumbnail replaces %s with the input's base name, and [Q=88] sets the JPEG quality.
    return runSplit(files, processes, QStringLiteral("vipsthumbnail"),
                    {QStringLiteral("-s"), QStringLiteral("128x128"), QStringLiteral("-o"),
                     outFolder + QStringLiteral("/%s.jpg[Q=88]")});
}

double djpegEighth(const QStringList& files, int processes) {
    QStringList jpegs;
    for (const QString& file : files)
        if (file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive) ||
            file.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive))
            jpegs << file;
    // 0 means there is no floor; fillBenchmark prints the floor rows only when it is above 0.
    if (jpegs.isEmpty())
        return 0;
    // "sh" fills $0, so the files become the positional parameters that `for f` walks; one failing
    // djpeg makes the whole part fail.
    return runSplit(jpegs, processes, QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("for f; do djpeg -scale 1/8 -outfile /dev/null \"$f\" || "
                                    "exit 1; done"),
                     QStringLiteral("sh")});
}

QStringList imagesIn(const QString& folder) {
    QStringList files;
    // Names are sorted. The folder is joined without a separator, so it must end in '/'.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        if (KvImageGroup::IsImageName(name))
            files << folder + name;
    return files;
}

} // namespace vistorn::thumbs_bench
