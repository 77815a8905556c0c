/*
 * Decodes a very large file once on the background pool into a scratch picture and serves the
 * view's tiles from it. The constructor starts the decode job, which posts progress and then hands
 * the scratch picture, and any fitted copy it made, back to the UI thread; until then tile returns
 * null images. After that, tile answers from the cache or queues the key, pump starts a few reads
 * at a time, and tileMade keeps each result within the byte budget and starts the next. The shared
 * stop flag and job count tie every job to this object's life, and the generation drops tiles
 * started before a turn or Forget.
 */
#include "image/TiledPicture.h"

#include "image/DecodedImage.h"
#include "imaging/Geometry.h"
#include "imaging/ScratchPicture.h"
#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "widgets/QImageFrom.h"

#include <QDir>
#include <QFileInfo>
#include <QTransform>
#include <algorithm>

namespace vistorn {

namespace {
// Tiles made at once: one per core leaves the UI thread free and each tile comes soon.
constexpr int kTilesAtOnce = 2;
} // namespace

// TMPDIR wins when set; otherwise /var/tmp if it is a writable directory, else Qt's temp path.
QString TiledPicture::ScratchDirectory() {
    const QString chosen = qEnvironmentVariable("TMPDIR");
    if (!chosen.isEmpty())
        return chosen;
    const QFileInfo disk(QStringLiteral("/var/tmp"));
    return disk.isDir() && disk.isWritable() ? disk.filePath() : QDir::tempPath();
}

namespace {

// The picture turned as applyOrientation turns an imaging::Image.
QImage oriented(const QImage& image, int orientation) {
    const auto turned = [&image](int degrees) {
        return image.transformed(QTransform().rotate(degrees)); // clockwise on screen
    };
    // Cases follow EXIF orientations; 1 and any value outside 2 to 8 leave the image as it is.
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return turned(180);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return turned(90).mirrored(true, false);
    case 6:
        return turned(90);
    case 7:
        return turned(270).mirrored(true, false);
    case 8:
        return turned(270);
    default:
        return image;
    }
}

} // namespace

TiledPicture::TiledPicture(const QString& path, const QImage& fittedPicture, const QSize& fullSize,
                           const QSize& box, std::uint64_t bytes)
    : budget(bytes), fitted(fittedPicture), size(fullSize) {
    // Without a fitted picture, the decode keeps a copy at least twice the fitted size.
    const imaging::Size fit =
        imaging::fitInto(fullSize.width(), fullSize.height(), box.width(), box.height());
    // Example: if 40000 × 20000 fits a box as 2000 × 1000, the shrink is min(40000 / 4000, 20000 /
    // 2000) = 10, so the overview is 4000 × 2000, twice the fit. A fitted picture already given
    // yields 0: no overview.
    const int overviewShrink = fittedPicture.isNull() && fit.width > 0 && fit.height > 0
                                   ? std::max(1, std::min(fullSize.width() / (2 * fit.width),
                                                          fullSize.height() / (2 * fit.height)))
                                   : 0;
    // Paths are converted here, on the UI thread, so the job captures plain strings.
    const std::string native = platform::nativePath(path);
    const std::string directory = platform::nativePath(ScratchDirectory());
    // The jobs end before this object does (the destructor waits), and Qt drops what they
    // posted to it once it is gone.
    platform::BackgroundWork::instance().start(
        jobs,
        [this, native, directory, stop = stop, overviewShrink, fit] {
            // `told` holds the last percent posted, so at most 101 Progress signals cross to the
            // UI thread however often the decode calls back.
            int told = -1;
            const auto progress = [&](double fraction) {
                const int percent = int(fraction * 100);
                if (percent != told) {
                    told = percent;
                    QMetaObject::invokeMethod(this, [this, percent] { Q_EMIT Progress(percent); });
                }
                // Returning false stops the decode, once Cancel or the destructor sets the flag.
                return !stop->load();
            };
            try {
                imaging::ScratchOverview overview{overviewShrink, {}};
                auto picture = imaging::ScratchPicture::decode(
                    native, directory, progress, overviewShrink > 0 ? &overview : nullptr);
                QImage ownFitted;
                // The overview is filled only when one was asked for; it is resampled to the fit
                // with Lanczos3, keeps its colour profile and is converted for the monitor before
                // painting.
                if (!overview.picture.empty()) {
                    imaging::Image small = imaging::resample(overview.picture, fit.width,
                                                             fit.height, imaging::Filter::Lanczos3);
                    small.setSourceProfile(overview.picture.sourceProfile());
                    ownFitted = widgets::ForPainting(
                        widgets::ToQImage(std::make_shared<const imaging::Image>(
                            platform::forMonitor(std::move(small)))));
                }
                // The members are written only inside this posted call, on the UI thread, never
                // from the job.
                QMetaObject::invokeMethod(this, [this, picture, ownFitted] {
                    if (!ownFitted.isNull()) {
                        fitted = ownFitted;
                        Q_EMIT FittedReady();
                    }
                    // Once `scratch` is set, tile starts queuing reads; `arrived` lets the view
                    // repaint and ask for them.
                    scratch = picture;
                    decoding = false;
                    Q_EMIT Decoded();
                    if (arrived)
                        arrived();
                });
            } catch (const imaging::ImagingError& error) {
                // A cancel is told apart so the handler words it as a cancel and not as an error.
                const bool cancelled = error.kind() == imaging::ImagingError::Kind::Cancelled;
                const QString reason = ReasonOf(error, native);
                QMetaObject::invokeMethod(this, [this, reason, cancelled] {
                    decoding = false;
                    Q_EMIT Failed(reason, cancelled);
                });
            }
        },
        platform::JobPriority::Shown);
}

// Setting stop first ends the decode and makes tile jobs still queued skip their reads, so the
// wait is short.
TiledPicture::~TiledPicture() {
    stop->store(true);
    jobs->waitUntilIdle();
}

void TiledPicture::Cancel() {
    stop->store(true);
}

// Bumping the generation makes tiles still running arrive stale, and tileMade discards them.
void TiledPicture::Forget() {
    made.clear();
    madeBytes = 0;
    ++generation;
    if (arrived)
        arrived();
}

void TiledPicture::SetTurn(int orientation) {
    turn = orientation;
    Forget();
}

QImage TiledPicture::Fitted() const {
    return oriented(fitted, turn);
}

// Orientations 5 to 8 swap width and height: 6000 × 4000 turned once (6) is 4000 × 6000.
QSize TiledPicture::Size() const {
    return turn >= 5 ? size.transposed() : size;
}

// Called as each paint begins; keys no longer asked for are never started, while running reads
// finish.
void TiledPicture::beginRequests() {
    wanted.clear();
}

// A hit stamps the tile as just drawn. A miss queues the key only when the scratch picture is
// ready and the key is neither running nor wanted, and returns a null image meanwhile.
QImage TiledPicture::tile(int shrink, int column, int row) {
    const Key key{shrink, column, row};
    const auto found = made.find(key);
    if (found != made.end()) {
        found->used = ++clock;
        return found->image;
    }
    if (scratch && !running.contains(key) &&
        std::find(wanted.begin(), wanted.end(), key) == wanted.end()) {
        wanted.push_back(key);
        pump();
    }
    return {};
}

void TiledPicture::pump() {
    // At most kTilesAtOnce reads run at once, taken in the order the paint asked for them.
    while (running.size() < kTilesAtOnce && !wanted.empty()) {
        const Key key = wanted.front();
        wanted.pop_front();
        startTile(key);
    }
}

// The job captures the scratch picture, stop flag, generation and orientation as they are now;
// orientation combines the file's own orientation with the turn.
void TiledPicture::startTile(const Key& key) {
    running << key;
    platform::BackgroundWork::instance().start(
        jobs,
        [this, key, picture = scratch, stop = stop, generation = generation,
         orientation = imaging::combineOrientations(scratch->orientation(), turn)] {
            QImage shown;
            if (!stop->load()) {
                try {
                    const int side = widgets::TileSource::Side;
                    // The tile's corner is its column and row times Side; the shrink and
                    // orientation go to the read.
                    imaging::Image pixels = picture->read(key.column * side, key.row * side, side,
                                                          side, key.shrink, orientation);
                    shown = widgets::ForPainting(
                        widgets::ToQImage(platform::forMonitor(std::move(pixels))));
                } catch (const imaging::ImagingError& error) {
                    // The scratch file was written whole; a read that fails leaves the
                    // scaled-up picture in place.
                    qWarning("A tile could not be read: %s", error.what());
                }
            }
            // Posted even when nothing was read, so the key always leaves `running` and pump goes
            // on.
            QMetaObject::invokeMethod(
                this, [this, key, shown, generation] { tileMade(key, shown, generation); });
        },
        platform::JobPriority::Shown);
}

// Null or stale tiles are not kept. Eviction removes the least recently used until within budget
// but keeps at least one: with tiles of 1 MiB, a 256 MiB budget holds 256.
void TiledPicture::tileMade(const Key& key, const QImage& image, std::uint64_t madeIn) {
    running.removeOne(key);
    if (!image.isNull() && madeIn == generation) {
        made.insert(key, {image, ++clock});
        madeBytes += std::uint64_t(image.sizeInBytes());
        // The least recently drawn go first; what the last paint drew is kept.
        while (madeBytes > budget && made.size() > 1) {
            auto oldest =
                std::min_element(made.begin(), made.end(),
                                 [](const Made& a, const Made& b) { return a.used < b.used; });
            madeBytes -= std::uint64_t(oldest->image.sizeInBytes());
            made.erase(oldest);
        }
        if (arrived)
            arrived();
    }
    // Each finished read frees a slot, so the next wanted key starts here.
    pump();
}

} // namespace vistorn
