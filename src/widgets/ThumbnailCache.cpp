/*
 * A least-recently-used store: a list kept most-recent first, and a hash from id to list node; use
 * and insert move an entry to the front, and insert trims from the back.
 */
#include "widgets/ThumbnailCache.h"

namespace vistorn::widgets {

const QImage* ThumbnailCache::use(quint64 id) {
    const auto found = byId_.constFind(id);
    if (found == byId_.constEnd())
        return nullptr;
    // splice relinks the node without copying, so the hash's iterators stay valid.
    entries_.splice(entries_.begin(), entries_, *found);
    return &entries_.front().image;
}

void ThumbnailCache::insert(quint64 id, const QImage& image) {
    // Removing first keeps one entry per id, so a repeated insert replaces the old image.
    remove(id);
    entries_.push_front({id, image});
    byId_.insert(id, entries_.begin());
    // With capacity 0 the entry just inserted is dropped at once.
    while (size() > capacity_) {
        byId_.remove(entries_.back().id);
        entries_.pop_back();
    }
}

void ThumbnailCache::remove(quint64 id) {
    const auto found = byId_.constFind(id);
    if (found == byId_.constEnd())
        return;
    entries_.erase(*found);
    byId_.erase(found);
}

void ThumbnailCache::clear() {
    byId_.clear();
    entries_.clear();
}

} // namespace vistorn::widgets
