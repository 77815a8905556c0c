#pragma once
// The decoded thumbnails of the items drawn most recently, by item id, never more than its
// capacity: adding one past the bound forgets the one drawn longest ago. Decoded pictures live
// only here; thumbs/KvImageCache keeps files and their lists, and hands what it makes to this.

#include <QHash>
#include <QImage>
#include <list>

namespace vistorn::widgets {

class ThumbnailCache {
public:
    explicit ThumbnailCache(int capacity) : capacity_(capacity) {}

    int capacity() const { return capacity_; }
    int size() const { return int(entries_.size()); }
    bool contains(quint64 id) const { return byId_.contains(id); }
    // The item's thumbnail, now the most recently used; null when none is held.
    const QImage* use(quint64 id);
    void insert(quint64 id, const QImage& image);
    void remove(quint64 id);
    void clear();

private:
    struct Entry {
        quint64 id = 0;
        QImage image;
    };

    int capacity_;
    std::list<Entry> entries_; // most recently used first
    QHash<quint64, std::list<Entry>::iterator> byId_;
};

} // namespace vistorn::widgets
