// thumbs-bench --sort: a large folder of camera-like JPEGs opened in the date-taken order on a
// cold page cache: the time until the strip lists the names, and until the date order is in
// place, against one thread reading the same files' first 64 KB in a plain loop. The folder is
// made once and kept (in $TMPDIR, else /var/tmp), as making it takes longer than the run.

#include "ThumbsBenchSupport.h"
#include "imaging/ExifDate.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/TakenDate.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vistorn::thumbs_bench {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bumped whenever the files below are made differently, so an old folder is made again.
constexpr const char* kMadeMark = "sort-bench 2";
constexpr std::size_t kPeerHead = 64 * 1024;

// The photo's date: spread over five years and unrelated to its number, so the date order
// moves nearly every file; every hundredth shares its second with the one before.
qint64 takenSeconds(int i) {
    const int base = i % 100 == 1 ? i - 1 : i;
    return qint64((std::uint32_t(base) * 2654435761u) % (5u * 365 * 86400));
}

QByteArray takenText(int i) {
    const QDateTime when =
        QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC).addSecs(takenSeconds(i));
    return when.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
}

// An EXIF block as a camera writes it: make, model, orientation and date in the first
// directory, exposure values, the dates and a 24 KB maker note in the EXIF directory, and a
// 160 × 120 preview in the second directory.
Bytes cameraExif(const QByteArray& taken, const Bytes& preview) {
    Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    Bytes values; // each directory's values, placed after it
    const auto u16 = [](Bytes& out, std::uint32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](Bytes& out, std::uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        Bytes data; // stored away when longer than four bytes
    };
    // Writes a directory at the end of `tiff` and its values after it; returns where the
    // pointer to the next directory lies.
    const auto directory = [&](const std::vector<Entry>& entries) {
        const std::uint32_t start = std::uint32_t(tiff.size());
        std::uint32_t valueAt = start + 2 + 12 * std::uint32_t(entries.size()) + 4;
        values.clear();
        u16(tiff, std::uint32_t(entries.size()));
        for (const Entry& e : entries) {
            u16(tiff, e.tag);
            u16(tiff, e.type);
            u32(tiff, e.count);
            if (e.data.size() <= 4) {
                Bytes inline4 = e.data;
                inline4.resize(4, 0);
                tiff.insert(tiff.end(), inline4.begin(), inline4.end());
            } else {
                u32(tiff, valueAt + std::uint32_t(values.size()));
                values.insert(values.end(), e.data.begin(), e.data.end());
                if (values.size() % 2)
                    values.push_back(0);
            }
        }
        const std::size_t next = tiff.size();
        u32(tiff, 0);
        tiff.insert(tiff.end(), values.begin(), values.end());
        return next;
    };
    const auto text = [](const QByteArray& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    };
    const auto number = [&](std::uint32_t v, std::uint16_t type) {
        Bytes b;
        if (type == 3)
            u16(b, v);
        else
            u32(b, v);
        return b;
    };
    const auto rational = [&](std::uint32_t a, std::uint32_t b) {
        Bytes r;
        u32(r, a);
        u32(r, b);
        return r;
    };
    // The first directory points at the EXIF one, which follows its values.
    const Bytes date = text(taken);
    std::vector<Entry> first = {{0x010F, 2, 6, text("Canon")},
                                {0x0110, 2, 14, text("EOS 5D Mark V")},
                                {0x0112, 3, 1, number(1, 3)},
                                {0x0132, 2, 20, date},
                                {0x8769, 4, 1, number(0, 4)}};
    const std::size_t firstStart = tiff.size();
    const std::size_t firstNext = directory(first);
    const std::uint32_t exifAt = std::uint32_t(tiff.size());
    // The pointer's value is the fifth entry's data field.
    const std::size_t pointer = firstStart + 2 + 12 * 4 + 8;
    for (int b = 0; b < 4; ++b)
        tiff[pointer + std::size_t(b)] = std::uint8_t(exifAt >> (8 * b));
    Bytes makerNote(24 * 1024);
    std::uint32_t state = std::uint32_t(taken.size()) * 7919u + std::uint8_t(taken.back());
    for (std::uint8_t& byte : makerNote) {
        state = state * 1664525u + 1013904223u;
        byte = std::uint8_t(state >> 24);
    }
    directory({{0x829A, 5, 1, rational(1, 250)},
               {0x829D, 5, 1, rational(28, 10)},
               {0x8827, 3, 1, number(400, 3)},
               {0x9003, 2, 20, date},
               {0x9004, 2, 20, date},
               {0x927C, 7, std::uint32_t(makerNote.size()), makerNote}});
    // The second directory: the preview, in place of the first directory's "no next".
    const std::uint32_t secondAt = std::uint32_t(tiff.size());
    for (int b = 0; b < 4; ++b)
        tiff[firstNext + std::size_t(b)] = std::uint8_t(secondAt >> (8 * b));
    const std::uint32_t previewAt = secondAt + 2 + 3 * 12 + 4;
    directory({{0x0103, 3, 1, number(6, 3)},
               {0x0201, 4, 1, number(previewAt, 4)},
               {0x0202, 4, 1, number(std::uint32_t(preview.size()), 4)}});
    tiff.insert(tiff.end(), preview.begin(), preview.end());
    Bytes exif{'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    return exif;
}

// The JPEG with `padding` bytes of APP10 blocks after its EXIF block, as the larger blocks
// of some cameras lie before the picture.
Bytes padded(const Bytes& jpeg, std::size_t padding, std::uint32_t seed) {
    // After SOI and the APP1 that follows it (the encoder writes EXIF first).
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 &&
           jpeg[at + 1] <= 0xEF)
        at += 2 + std::size_t(jpeg[at + 2] << 8 | jpeg[at + 3]);
    Bytes blocks;
    std::uint32_t state = seed * 2246822519u + 3;
    while (padding > 0) {
        const std::size_t payload = std::min<std::size_t>(padding, 65000);
        blocks.insert(blocks.end(),
                      {0xFF, 0xEA, std::uint8_t((payload + 2) >> 8), std::uint8_t(payload + 2)});
        for (std::size_t i = 0; i < payload; ++i) {
            state = state * 1664525u + 1013904223u;
            blocks.push_back(std::uint8_t(state >> 24));
        }
        padding -= payload;
    }
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at));
    out.insert(out.end(), blocks.begin(), blocks.end());
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

QString photoName(int i) {
    return QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QChar('0'));
}

// The kept folder of `count` photos, made when it is missing or was made otherwise.
QString keptFolder(int count) {
    const QByteArray tmp = qgetenv("TMPDIR");
    const QString base = tmp.isEmpty() ? QStringLiteral("/var/tmp") : QString::fromLocal8Bit(tmp);
    const QString folder = base + QStringLiteral("/vistorn-sort-bench-%1/").arg(count);
    QFile mark(folder + QStringLiteral(".made"));
    if (mark.open(QIODevice::ReadOnly) && mark.readAll() == kMadeMark)
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    std::printf("Making %d camera-like JPEGs in %s (kept for the next runs) ...\n", count,
                qPrintable(folder));
    std::fflush(stdout);
    onAllCores(count, [&](int i) {
        const imaging::Image image = photo({320, 240}, std::uint32_t(i + 1));
        const Bytes preview = imaging::encodeJpeg(
            imaging::resample(image, 160, 120, imaging::Filter::Linear), {80, 0});
        imaging::Image withExif = image;
        withExif.metadata().exif = cameraExif(takenText(i), preview);
        const Bytes jpeg = imaging::encodeJpeg(withExif, {90, 0});
        const std::uint32_t spread = (std::uint32_t(i) * 40503u) % 200001u; // 0 .. 200 KB
        const Bytes file = padded(jpeg, 40000 + spread, std::uint32_t(i));
        QFile out(folder + photoName(i));
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) !=
                qint64(file.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            std::exit(1);
        }
    });
    ::sync(); // written back, so the page cache can let go of them
    QFile made(folder + QStringLiteral(".made"));
    if (made.open(QIODevice::WriteOnly))
        made.write(kMadeMark);
    return folder;
}

// Drops the files' pages from the page cache. Dentries and inodes stay cached: only a
// write to /proc/sys/vm/drop_caches could drop those, which a container does not allow.
void dropFromPageCache(const QStringList& files) {
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The peer: one thread, a plain loop reading each file's first 64 KB and its EXIF date.
double peerLoop(const QStringList& files, int* dated) {
    QElapsedTimer clock;
    clock.start();
    *dated = 0;
    Bytes head(kPeerHead);
    for (const QString& file : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
        ::close(fd);
        if (got <= 0)
            continue;
        const imaging::Metadata metadata =
            imaging::readJpegMetadata(std::span(head.data(), std::size_t(got)));
        if (imaging::readExifDate(metadata.exif))
            ++*dated;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// The program's own reader (16 KB, read-ahead off) in the same plain loop on one thread: how
// much of the gain is reading less, and how much the pool's threads.
double ownReaderLoop(const QStringList& files, int* dated) {
    QElapsedTimer clock;
    clock.start();
    *dated = 0;
    for (const QString& file : files)
        if (imaging::readTakenDate(QFile::encodeName(file).toStdString()))
            ++*dated;
    return double(clock.nsecsElapsed()) / 1e9;
}

struct SortRun {
    double names = 0;  // seconds from OpenFolder to the strip painted with the names
    double sorted = 0; // ... to the date order in place
    bool rightOrder = false;
};

SortRun openSorted(Window& window, const QString& cacheFolder, const QString& folder,
                   const QStringList& expected) {
    QDir(cacheFolder).removeRecursively(); // a first visit: every thumbnail still to make
    auto* group = new KvImageGroup(cacheFolder);
    group->Attach(window.view, window.strip);
    group->SetThumbSettings(kThumbSize, kThumbSize, kMaxCacheSize, kQualityHigh);
    group->SetSortOrder(SortOrder::DateTaken, false);
    SortRun run;
    QElapsedTimer clock;
    clock.start();
    group->OpenFolder(folder);
    window.strip->viewport()->repaint();
    run.names = double(clock.nsecsElapsed()) / 1e9;
    QTimer tick; // a safety net: wakes the loop even if a worker's post were missed
    tick.start(20);
    while (group->Sorting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.sorted = double(clock.nsecsElapsed()) / 1e9;
    run.rightOrder = group->Names == expected;
    group->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

} // namespace

int sortBenchmark(int count) {
    const QString folder = keptFolder(count);
    QStringList files;
    std::vector<std::pair<qint64, QString>> dated;
    for (int i = 0; i < count; ++i) {
        files << folder + photoName(i);
        dated.emplace_back(takenSeconds(i), photoName(i));
    }
    // Ties by name; the names' numbers have the same width, so plain order is natural order.
    std::sort(dated.begin(), dated.end());
    QStringList expected;
    for (const auto& [seconds, name] : dated)
        expected << name;
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistorn-sort-bench-XXXXXX"));
    Window window;
    SortRun best;
    best.names = best.sorted = 1e300;
    bool allRight = true;
    double peer = 1e300;
    double ownReader = 1e300;
    int peerDated = 0;
    int ownDated = 0;
    // Two rounds each, alternating, every one on a cold page cache.
    for (int round = 0; round < 2; ++round) {
        dropFromPageCache(files);
        const SortRun run = openSorted(
            window, scratch.path() + QStringLiteral("/cache%1/").arg(round), folder, expected);
        best.names = std::min(best.names, run.names);
        best.sorted = std::min(best.sorted, run.sorted);
        allRight = allRight && run.rightOrder;
        std::printf("round %d: names %.3f s, date order %.3f s%s\n", round + 1, run.names,
                    run.sorted, run.rightOrder ? "" : "  (WRONG ORDER)");
        dropFromPageCache(files);
        peer = std::min(peer, peerLoop(files, &peerDated));
        dropFromPageCache(files);
        ownReader = std::min(ownReader, ownReaderLoop(files, &ownDated));
        std::printf("round %d: peer %.3f s, own reader on one thread %.3f s (%d and %d of %d "
                    "dated)\n",
                    round + 1, peer, ownReader, peerDated, ownDated, count);
        std::fflush(stdout);
    }

    std::printf("\nSort by Date Taken: %d camera-like JPEGs (320x240, EXIF with a 24 KB maker "
                "note and a preview, %.0f KB on average), cold page cache (posix_fadvise "
                "DONTNEED; dentries and inodes stay cached); best of 2\n",
                count, double(bytes) / count / 1024);
    std::printf("%-48s %9s\n", "", "seconds");
    std::printf("%-48s %9.3f   (goal <= 0.5) %s\n", "OpenFolder to the names in the strip",
                best.names, verdict(best.names <= 0.5));
    std::printf("%-48s %9.3f   (goal <= 2.0) %s\n", "OpenFolder to the date order in place",
                best.sorted, verdict(best.sorted <= 2.0));
    std::printf("%-48s %9.3f\n", "peer: one thread reading the first 64 KB", peer);
    std::printf("%-48s %9.3f\n", "the program's reader alone, one thread", ownReader);
    std::printf("\npeer time / ours (date order in place)   %6.2f x   order %s\n",
                peer / best.sorted, allRight ? "checked" : "WRONG");
    std::fflush(stdout);
    return allRight ? 0 : 1;
}

} // namespace vistorn::thumbs_bench
