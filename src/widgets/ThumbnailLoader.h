#pragma once
// Decodes the strip items' sources (a cached thumbnail file or the image itself) on the
// background pool through imaging::decodeThumbnail, the call the thumbnail cache makes its files
// with, and keeps the results in the bounded cache. Workers return plain QImage values and never
// touch the items or the widget. Newer requests win: a request is cancelled once its item leaves
// the view or reloads, and a generation counter, bumped whenever all loads are void (clear, new
// size or filter), lets results that arrive afterwards be dropped instead of landing on the wrong
// item.

#include "imaging/Thumbnail.h"
#include "platform/BackgroundWork.h"
#include "widgets/StripItems.h"
#include "widgets/ThumbnailCache.h"

#include <QImage>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace vistorn::widgets {

// One request; the worker checks `cancelled` before it starts decoding.
struct LoadTicket {
    quint64 generation = 0;
    std::atomic<bool> cancelled{false};
};

class ThumbnailLoader {
public:
    // Results are handed over on `context`'s thread and dropped once it is gone, so the context
    // must own the loader. `arrived` is told of each item whose load came back, with a picture
    // or as failed.
    ThumbnailLoader(QObject* context, StripItems& items, int capacity,
                    std::function<void(const StripItem&)> arrived);
    ~ThumbnailLoader();

    // Loads already asked for and thumbnails already held were made for the old box: both are
    // dropped.
    void setBox(const imaging::ThumbnailBox& box);

    ThumbnailCache& cache() { return cache_; }
    const ThumbnailCache& cache() const { return cache_; }
    // Loads whose results have not come back yet, cancelled ones included.
    int inFlight() const { return inFlight_; }

    void cancel(StripItem& item);
    // Cancels the item's load and forgets its thumbnail.
    void forget(StripItem& item);
    // Every load so far is void: results still on their way are dropped.
    void voidAll();
    // Keeps the loads in step with the items from first to last, the ones on screen.
    void sync(int first, int last);
    // Decodes the item's source on the calling thread; a null image when it cannot.
    QImage decodeNow(const StripItem& item) const;
    // Voids every load and waits for the workers; their results then go nowhere.
    void shutdown();

private:
    bool needsLoad(const StripItem& item) const;
    void request(StripItem& item);
    void finish(quint64 id, const std::shared_ptr<LoadTicket>& ticket, const QImage& image,
                bool skipped);

    QObject* context_;
    StripItems& items_;
    std::function<void(const StripItem&)> arrived_;
    ThumbnailCache cache_;
    imaging::ThumbnailBox box_;
    QSet<StripItem*> pendingItems_;
    quint64 generation_ = 0;
    int inFlight_ = 0;
    std::shared_ptr<platform::JobCount> jobs_ = std::make_shared<platform::JobCount>();
};

} // namespace vistorn::widgets
