#include "widgets/ScaledCopier.h"

#include "imaging/Geometry.h"
#include "platform/BackgroundWork.h"
#include "widgets/QImageFrom.h"

#include <QtConcurrent/qtconcurrenttask.h>
#include <exception>
#include <memory>
#include <utility>

namespace vistorn::widgets {

namespace {

// The rows of a rectangle inside `rows`, read where they lie.
imaging::PixelRows partOf(const imaging::PixelRows& rows, const QRect& part) {
    const QRect inside = part.intersected(QRect(0, 0, rows.width, rows.height));
    if (inside.isEmpty())
        return {};
    imaging::PixelRows cut = rows;
    cut.data += std::size_t(inside.y()) * rows.stride + std::size_t(inside.x()) * rows.channels;
    cut.width = inside.width();
    cut.height = inside.height();
    return cut;
}

} // namespace

ScaledCopier::ScaledCopier(std::function<CopyKey()> wanted, std::function<void()> arrived)
    : wanted_(std::move(wanted)), arrived_(std::move(arrived)),
      newestRequest_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    QObject::connect(&watcher_, &QFutureWatcherBase::finished, &watcher_, [this] { finished(); });
}

ScaledCopier::~ScaledCopier() {
    // A queued request sees it is stale and returns; a running one is waited for, as the
    // watcher must not be left on a future that still reports.
    ++*newestRequest_;
    watcher_.waitForFinished();
}

const QImage* ScaledCopier::copyFor(const CopyKey& wanted, const QImage& source) {
    if (!(copy_.key == wanted)) {
        copy_ = {}; // made for another image or size; at most one copy is kept
        if (!wanted.isNull() && !(pendingKey_ == wanted))
            request(wanted, source);
    }
    return !wanted.isNull() && !copy_.image.isNull() ? &copy_.image : nullptr;
}

bool ScaledCopier::has(const CopyKey& key) const {
    return !key.isNull() && copy_.key == key && !copy_.image.isNull();
}

void ScaledCopier::drop() {
    copy_ = {};
    cancelRunning();
}

// A resample under way for an image that is gone stops early, freeing its thread.
void ScaledCopier::cancelRunning() {
    ++*newestRequest_;
    pendingKey_ = {};
}

void ScaledCopier::adopt(const CopyKey& key, const QImage& copy) {
    if (key.isNull() || copy.size() != key.size)
        return;
    copy_ = {key, ForPainting(copy)};
    if (pendingKey_ == key)
        pendingKey_ = {}; // a resample already under way is dropped when it ends
}

void ScaledCopier::dropUnlessOf(qint64 image) {
    if (copy_.key.image != image)
        copy_ = {};
    if (!pendingKey_.isNull() && pendingKey_.image != image)
        cancelRunning();
}

// At most one resample runs at a time, as before on a thread of its own: a second one
// would only hold up the decode of the next image on the shared pool. The newest request
// waits for the running one and then starts, if it is still wanted.
void ScaledCopier::request(const CopyKey& key, const QImage& source) {
    pendingKey_ = key;
    if (busy_) {
        queuedSource_ = source;
        return;
    }
    start(key, source);
}

void ScaledCopier::start(const CopyKey& key, const QImage& source) {
    busy_ = true;
    const std::uint64_t request = ++*newestRequest_;
    auto newest = newestRequest_;
    auto scale = [source, key, request, newest]() {
        if (newest->load() != request)
            return ScaledCopy{};
        try {
            // Straight from the rows on screen where the engine can read them; other formats
            // are converted first.
            imaging::PixelRows rows = RowsOf(source);
            const int width = key.size.width(), height = key.size.height();
            imaging::Image converted;
            if (rows.empty()) {
                // Only the part that is enlarged, not the whole picture at every scroll.
                converted = FromQImage(key.part.isNull() ? source : source.copy(key.part));
                rows = converted.rows();
            } else if (!key.part.isNull()) {
                rows = partOf(rows, key.part);
            }
            auto stale = [&newest, request] { return newest->load() != request; };
            auto scaled = std::make_shared<const imaging::Image>(
                imaging::resample(rows, width, height, imaging::Filter::Lanczos3, stale));
            // Painted 1:1 many times, so pay for the fastest format once here.
            return ScaledCopy{key, ForPainting(ToQImage(std::move(scaled)))};
        } catch (const std::exception&) {
            if (newest->load() != request)
                return ScaledCopy{}; // given up because another copy is wanted now
            // Out of memory or over the pixel limit: the draft stays.
            return ScaledCopy{key, {}};
        }
    };
    watcher_.setFuture(QtConcurrent::task(std::move(scale))
                           .onThreadPool(*platform::BackgroundWork::instance().pool())
                           .withPriority(platform::JobPriority::ScaledCopy)
                           .spawn());
}

void ScaledCopier::finished() {
    busy_ = false;
    ScaledCopy result = watcher_.future().resultCount() > 0 ? watcher_.result() : ScaledCopy{};
    if (!queuedSource_.isNull()) {
        const QImage source = std::exchange(queuedSource_, QImage());
        if (!(result.key == pendingKey_)) {
            if (pendingKey_ == wanted_())
                start(pendingKey_, source);
            else
                pendingKey_ = {};
            return;
        }
    }
    if (result.key.isNull() || !(result.key == pendingKey_))
        return;
    pendingKey_ = {};
    if (!(result.key == wanted_()))
        return;
    copy_ = std::move(result);
    arrived_();
}

} // namespace vistorn::widgets
