#include "widgets/ThumbnailLoader.h"

#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "widgets/QImageFrom.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <string>

namespace vistorn::widgets {

namespace {

// Files up to this size are thumbnails already, or pictures as small: a quick job.
constexpr qint64 kQuickBytes = 256 * 1024;

// Runs on any thread. The picture is the one the thumbnail cache writes its files from; a null
// image when the file cannot be decoded, whatever the reason.
QImage decodeForStrip(const std::string& path, const imaging::ThumbnailBox& box) {
    try {
        // Painting premultiplied pixels is the fast path; convert here, not on every paint.
        return ForPainting(ToQImage(platform::forMonitor(imaging::decodeThumbnail(path, box))));
    } catch (...) {
        return {};
    }
}

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject* context, StripItems& items, int capacity,
                                 std::function<void(const StripItem&)> arrived)
    : context_(context), items_(items), arrived_(std::move(arrived)), cache_(capacity) {}

ThumbnailLoader::~ThumbnailLoader() {
    shutdown();
}

void ThumbnailLoader::setBox(const imaging::ThumbnailBox& box) {
    box_ = box;
    voidAll();
    cache_.clear();
}

void ThumbnailLoader::cancel(StripItem& item) {
    if (!item.pending)
        return;
    item.pending->cancelled = true;
    item.pending.reset();
    pendingItems_.remove(&item);
}

void ThumbnailLoader::forget(StripItem& item) {
    cancel(item);
    cache_.remove(item.id);
}

void ThumbnailLoader::voidAll() {
    ++generation_;
    for (StripItem* item : std::as_const(pendingItems_)) {
        item->pending->cancelled = true;
        item->pending.reset();
    }
    pendingItems_.clear();
}

bool ThumbnailLoader::needsLoad(const StripItem& item) const {
    return !item.source.isEmpty() && item.given.isNull() && !cache_.contains(item.id) &&
           !item.failed && !item.pending;
}

// Requests for items out of view are cancelled, items in view without a picture are
// requested. Never asks for more than the cache holds, or newly loaded visible items would
// push out other visible ones for ever.
void ThumbnailLoader::sync(int first, int last) {
    for (auto it = pendingItems_.begin(); it != pendingItems_.end();) {
        StripItem* item = *it;
        if (item->index < first || item->index > last) {
            item->pending->cancelled = true;
            item->pending.reset();
            it = pendingItems_.erase(it);
        } else {
            ++it;
        }
    }
    int room = cache_.capacity() - int(pendingItems_.size());
    for (int i = first; i <= last; ++i)
        room -= cache_.contains(items_.at(i).id) ? 1 : 0;
    if (room <= 0)
        return;
    // Top to bottom; loads for items that left the view were cancelled above.
    for (int i = first; i <= last && room > 0; ++i) {
        StripItem& item = items_.at(i);
        if (!needsLoad(item))
            continue;
        request(item);
        --room;
    }
}

void ThumbnailLoader::request(StripItem& item) {
    auto ticket = std::make_shared<LoadTicket>();
    ticket->generation = generation_;
    item.pending = ticket;
    pendingItems_.insert(&item);
    ++inFlight_;
    const std::string path = platform::nativePath(item.source);
    const imaging::ThumbnailBox box = box_;
    const quint64 id = item.id;
    QObject* context = context_;
    ThumbnailLoader* loader = this;
    auto load = [context, loader, id, ticket, path, box] {
        QImage image;
        const bool skipped = ticket->cancelled;
        if (!skipped)
            image = decodeForStrip(path, box);
        // Queued to the context, which owns the loader; Qt discards the call if the
        // context is gone by then.
        QMetaObject::invokeMethod(
            context,
            [loader, id, ticket, image, skipped] { loader->finish(id, ticket, image, skipped); },
            Qt::QueuedConnection);
    };
    // A thumbnail file from the cache is read at once, even while a picture decodes on every
    // core; the images themselves wait their turn on the pool.
    if (QFileInfo(item.source).size() <= kQuickBytes)
        platform::BackgroundWork::instance().startQuick(jobs_, std::move(load));
    else
        platform::BackgroundWork::instance().start(jobs_, std::move(load),
                                                   platform::JobPriority::StripLoads);
}

void ThumbnailLoader::finish(quint64 id, const std::shared_ptr<LoadTicket>& ticket,
                             const QImage& image, bool skipped) {
    --inFlight_;
    if (skipped || ticket->generation != generation_)
        return;
    StripItem* item = items_.find(id);
    if (item == nullptr || item->pending != ticket)
        return; // left the view or asked to reload since
    item->pending.reset();
    pendingItems_.remove(item);
    if (image.isNull())
        item->failed = true;
    else
        cache_.insert(item->id, image);
    arrived_(*item);
}

QImage ThumbnailLoader::decodeNow(const StripItem& item) const {
    return decodeForStrip(platform::nativePath(item.source), box_);
}

void ThumbnailLoader::shutdown() {
    voidAll();
    jobs_->waitUntilIdle(); // cancelled jobs return at once when their turn comes
}

} // namespace vistorn::widgets
